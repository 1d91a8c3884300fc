#pragma once
// Records decoded straight from the JSON parser's events, with no neutral tree between the text and
// them: what a large state costs is then little more than its records. Each open container is read
// by a frame made for what it fills: a record's fields, a list, a set, a keyed map. A value whose
// coder has a form of its own (a curve written as a list of numbers, say) is built as a tree and
// handed to that coder, as a scalar is. Each event is charged what the tree reader charges for it,
// so a budget refuses the same input either way.
//
// The result is the tree decoder's: where reading from events fails, the tree is built after all,
// so that whatever the tree decoder would refuse, and the reason it gives, stay its own (a key
// repeated after a bad value, say, which the tree reads as the last value alone).
#include "model/foundation/coding/EventFrames.h"

#include <cstddef>
#include <string_view>

namespace tandrel {

// T read from JSON text as it is parsed; throws CodingError where the events do not make one (the
// tree decoder may yet: see decodeJSONRecords). With `structureCharged`, what was charged beyond
// the records themselves (the tree's share).
template <class T>
T readJSONRecords(std::string_view text, const TopLevelKeyFilter& keep = {},
                  std::size_t* structureCharged = nullptr) {
    T value{};
    EventReader reader(keep);
    RootFrame<T> root(reader, value);
    reader.read(text, root);
    if (structureCharged)
        *structureCharged = reader.charged();
    return value;
}

// Records read from events by `fromEvents` where `readsEvents`; where that reading fails (but for
// a refusal every reading meets) or is not made, from the tree `parseTree` builds, by `fromTree`,
// which then gives the result and the reason. With `structureCharged`, what was charged beyond the
// records kept: a reading that failed kept none.
template <class Record, class FromEvents, class ParseTree, class FromTree>
Record decodeFromEventsOrTree(bool readsEvents, const FromEvents& fromEvents, const ParseTree& parseTree,
                              const FromTree& fromTree, std::size_t* structureCharged) {
    const std::size_t before = decodingBudgetSpent();
    if (readsEvents) {
        try {
            return fromEvents();
        } catch (const CodingError& error) {
            if (refusesEveryReading(error))
                throw;
        }
    }
    Json tree = parseTree();
    if (structureCharged)
        *structureCharged = decodingBudgetSpent() - before;
    return fromTree(tree);
}

// What fromTree<T>(parseJsonText(text, keep)) gives, without building the tree where it can.
template <class T>
T decodeJSONRecords(std::string_view text, const TopLevelKeyFilter& keep = {},
                    std::size_t* structureCharged = nullptr) {
    return decodeFromEventsOrTree<T>(
        true, [&] { return readJSONRecords<T>(text, keep, structureCharged); },
        [&] { return parseJsonText(text, keep); }, [](const Json& tree) { return fromTree<T>(tree); },
        structureCharged);
}

template <class T> T decodeJSON(std::string_view text) {
    return decodeJSONRecords<T>(text);
}

} // namespace tandrel
