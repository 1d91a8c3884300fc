#include "model/records/SlideData_v1.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/FallbackRawDefaultCoding.h"

#include "model/records/SlideState.h"

namespace tandrel {

SlideState SlideData_v1::upgraded() const {
    SlideState state;
    state.name = name;
    state.bases.emplace();
    state.base.emplace();
    if (kind() == LayerKind::blank)
        return state;
    auto layer = LayerState::fromSlideDataV1(*this);
    // Unlike the layer list's conversion, a slide that does not loop holds its last frame.
    layer.end = loop ? LayerEnding::loop : LayerEnding::showLastFrame;
    std::string layerID = identifier + "~L";
    state.bases->insert(layerID);
    state.base->emplace(layerID, std::move(layer));
    return state;
}

template struct Coding<SlideData_v1>;

} // namespace tandrel
