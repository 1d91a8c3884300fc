/*
 * Gives each process one random sequence realm and merges successive screen states.
 * processSequenceRealm caches its draw in a function-local static, so every fresh state from the
 * process carries the same realm. coalesce folds a later state into this one through
 * mergeDescribedFields: most fields go through coalesceField, while the slide number, seek,
 * composition and run commands get their own rules for restarting position, choosing between a
 * legacy composition and a compstate, and accumulating commands.
 */
#include "model/records/GScreenState.h"
#include "model/foundation/coding/Coding.h"

#include "model/records/RecordMerge.h"

#include <random>

namespace tandrel {

std::int64_t processSequenceRealm() {
    // The static initialiser runs once, even when first calls race, so the realm never changes
    // within a process.
    static const std::int64_t realm = [] {
        std::random_device source;
        return std::uniform_int_distribution<std::int64_t>(1, 99998)(source);
    }();
    return realm;
}

GScreenState GScreenState::fresh() {
    GScreenState state;
    state.seqrealm = processSequenceRealm();
    return state;
}

void GScreenState::coalesce(const GScreenState& later) {
    // A new composition starts at its beginning; a new slide at the slide's start.
    const bool restartsComposition = later.composition.has_value();
    // slideNumber is an optional, so any set slide number restarts the slide, even the same one.
    const bool restartsSlide = restartsComposition || later.slideNumber;
    // A player applies a compstate whenever it has one, so a later legacy composition would
    // never be shown beside it.
    const bool takesComposition = restartsComposition && !compstate && !later.compstate;
    const auto restartedBy = [](bool restarts) {
        return [restarts](auto& earlier, const auto& laterValue) {
            // The earlier value is dropped before the later one is applied, so a restart never
            // leaves a stale seek or slide number behind.
            if (restarts)
                earlier.reset();
            replaceIfPresent(earlier, laterValue);
        };
    };
    mergeDescribedFields(
        *this, later, FieldMerge{&GScreenState::slideNumber, restartedBy(restartsComposition)},
        FieldMerge{&GScreenState::seek, restartedBy(restartsSlide)},
        FieldMerge{&GScreenState::composition,
                   [&](auto& earlier, const auto& laterValue) {
                       // When nothing is taken the earlier composition stays as it was, even if
                       // the later state carried one.
                       if (takesComposition)
                           earlier = laterValue;
                   }},
        FieldMerge{&GScreenState::compstate, coalesceField}, FieldMerge{&GScreenState::layers, coalesceField},
        // Run commands accumulate.
        FieldMerge{&GScreenState::run, [](auto& earlier, const auto& laterValue) {
                       // With both sets present the result is their union: {"a"} followed by {"b"}
                       // gives {"a", "b"}.
                       if (laterValue && earlier)
                           earlier->insert(laterValue->begin(), laterValue->end());
                       else
                           replaceIfPresent(earlier, laterValue);
                   }});
}

template struct Coding<GLayerState>;
template struct Coding<GScreenState>;
template struct Coding<GMultiScreenState>;

} // namespace tandrel
