/*
 * Builds a composition state from the legacy file record and instantiates that record's coding
 * here, once.
 */
#include "model/records/CompositionFileData.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

CompositionState CompositionFileData::makeContents() const {
    CompositionState state;
    // Items are always made present, so the result has an items list even with no tracks, while
    // slide stays absent until a slide is seen.
    state.items.emplace();
    // Absent tracks read as no tracks.
    for (const auto& track : tracks.value_or(std::vector<SlideTrackData>{})) {
        for (const auto& slide : track.slides) {
            state.items->insert(ItemID{.slide = slide.identifier});
            if (!state.slide)
                state.slide.emplace();
            state.slide->insert_or_assign(slide.identifier, slide.upgraded());
        }
    }
    return state;
}

template struct Coding<CompositionFileData>;

} // namespace tandrel
