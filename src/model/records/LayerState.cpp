/*
 * Implements how a layer record merges a later change, how it is built from a legacy slide and how
 * it repairs non-finite numbers. It also instantiates the record's coding once for all includers.
 */
#include "model/records/LayerState.h"
#include "model/foundation/InheritableCoding.h"
#include "model/foundation/coding/Coding.h"

#include "model/records/RecordMerge.h"
#include "model/records/SlideData_v1.h"

namespace tandrel {

// Only visibleOn and seek get their own rule here. visibleOn goes through coalesceField, so
// players' entries merge one by one.
void LayerState::coalesce(const LayerState& later) {
    // `seek` asks for one jump when the change is first applied; merged into a record it would
    // make the layer jump again whenever the record is re-applied.
    mergeDescribedFields(*this, later, FieldMerge{&LayerState::visibleOn, coalesceField},
                         FieldMerge{&LayerState::seek, keepEarlierField});
}

// Fields the slide does not carry stay absent and so read as the layer's defaults.
LayerState LayerState::fromSlideDataV1(const SlideData_v1& slide) {
    LayerState layer;
    layer.name = slide.name;
    layer.kind = slide.kind();
    layer.media = slide.mediaIdentifier;
    // A slide that does not loop moves on to the next slide when its media ends.
    layer.end = slide.loop ? LayerEnding::loop : LayerEnding::goNextSlide;
    layer.layout = LayerLayout::fillSpace;
    layer.proximityBlackout = slide.proximityBlackout;
    layer.inTimeTrim = slide.inTimeTrim;
    layer.outTimeTrim = slide.outTimeTrim;
    layer.keepStreamAlive = slide.keepStreamAlive;
    return layer;
}

// Every optional real field is listed here by hand, so a new double field must be added to this
// list or it goes unmended.
void LayerState::mend() {
    const std::pair<const char*, std::optional<double>*> numbers[] = {
        {"alpha", &alpha},
        {"blurRadius", &blurRadius},
        {"temp", &temp},
        {"tint", &tint},
        {"saturation", &saturation},
        {"brightness", &brightness},
        {"contrast", &contrast},
        {"vibrance", &vibrance},
        {"seek", &seek},
        {"inTimeTrim", &inTimeTrim},
        {"outTimeTrim", &outTimeTrim},
    };
    for (const auto& [key, value] : numbers)
        mendFinite(key, *value);
    // rate and volume are floats, so they cannot share the array of optional-double pointers and
    // are mended one by one.
    mendFinite("rate", rate);
    mendFinite("volume", volume);
}

template struct Coding<LayerState>;

} // namespace tandrel
