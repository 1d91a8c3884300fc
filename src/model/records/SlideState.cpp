/*
 * Implements merging and tidying of a slide's state record, and instantiates its coding once for
 * the program.
 */
#include "model/records/SlideState.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/SlideMultiValCoding.h"

#include "model/records/RecordMerge.h"

namespace tandrel {

void SlideState::coalesce(const SlideState& later) {
    mergeDescribedFields(*this, later, FieldMerge{&SlideState::base, coalesceField});
}

void SlideState::clean() {
    if (!bases)
        bases.emplace();
    // An absent list is first made empty, so a record with no bases ends up with no layer records
    // either.
    removeEntriesUnless(base, [&](const std::string& identifier) { return bases->contains(identifier); });
}

template struct Coding<SlideState>;

} // namespace tandrel
