/*
 * Implements merging, cleanup and the duplicate-item check of a composition state, and
 * instantiates its coding here, once.
 */
#include "model/records/CompositionState.h"
#include "model/foundation/coding/Coding.h"

#include "model/records/RecordMerge.h"

#include <unordered_set>

namespace tandrel {

void CompositionState::coalesce(const CompositionState& later) {
    // Only the three child-record maps are given coalesceField; every other field is merged by
    // mergeDescribedFields' handling of fields it is not given.
    mergeDescribedFields(*this, later, FieldMerge{&CompositionState::overlay, coalesceField},
                         FieldMerge{&CompositionState::slide, coalesceField},
                         FieldMerge{&CompositionState::cueMark, coalesceField});
}

void CompositionState::clean() {
    // Both lists are made present first, so the filters below can dereference them.
    if (!overlays)
        overlays.emplace();
    if (!items)
        items.emplace();
    removeEntriesUnless(overlay,
                        [&](const std::string& identifier) { return overlays->contains(identifier); });
    // An item with both texts is a slide for the composition but keeps neither kind of record.
    removeEntriesUnless(
        slide, [&](const std::string& identifier) { return items->contains(ItemID{.slide = identifier}); });
    // A cue mark stays only when an item with no slide names its cue, since ItemID equality
    // compares both fields.
    removeEntriesUnless(
        cueMark, [&](const std::string& identifier) { return items->contains(ItemID{.cue = identifier}); });
}

void CompositionState::mend() {
    // An absent items list leaves nothing to check.
    if (!items)
        return;
    std::unordered_set<std::string> keys;
    for (const auto& item : *items)
        if (const auto& key = item.key(); key && !keys.insert(*key).second)
            throw CodingError("items: \"" + *key + "\" names more than one slide or cue mark.");
}

template struct Coding<CompositionState>;

} // namespace tandrel
