#pragma once
// The building blocks of merging a later change record into an earlier one: a present field
// replaces, an absent one leaves the earlier value, and a map of records merges entry by entry
// without ever losing an entry.
#include "model/records/IdentifierMap.h"

#include <optional>

namespace tandrel {

template <class T>
concept MergeableRecord = requires(T& earlier, const T& later) { earlier.coalesce(later); };

// A present later value replaces the earlier one.
template <class T>
void replaceIfPresent(std::optional<T>& earlier, const std::optional<T>& later) {
    if (later) earlier = later;
}

// Each entry of the later map is merged into the earlier entry under its key (records by their
// own rule, plain values by replacing), or added when there is none. Nothing is removed.
template <class T>
void mergeEntries(std::optional<IdentifierMap<T>>& earlier, const std::optional<IdentifierMap<T>>& later) {
    if (!later) return;
    if (!earlier) {
        earlier = later;
        return;
    }
    for (const auto& [key, value] : *later) {
        auto it = earlier->find(key);
        if (it == earlier->end()) {
            earlier->emplace(key, value);
        } else if constexpr (MergeableRecord<T>) {
            it.value().coalesce(value);
        } else {
            it.value() = value;
        }
    }
}

// Drops the entries whose key `keep` refuses.
template <class T, class Predicate>
void removeEntriesUnless(std::optional<IdentifierMap<T>>& map, Predicate keep) {
    if (!map) return;
    for (auto it = map->begin(); it != map->end();) {
        if (keep(it->first)) ++it;
        else it = map->erase(it);
    }
}

} // namespace tandrel
