#pragma once
// Merging a later change record into an earlier one, field by field: a present plain value
// replaces, an absent one leaves the earlier value. Maps of records and flags merge through
// `coalesce`; cleaning drops the entries no order list names.
#include "model/records/IdentifierMap.h"

#include <optional>

namespace tandrel {

// A present later value replaces the earlier one, whole.
template <class T> void replaceIfPresent(std::optional<T>& earlier, const std::optional<T>& later) {
    if (later)
        earlier = later;
}

// Each entry of the later map is merged into the earlier entry under its key (records and flags
// by `coalesce`, other values by replacing), or added when there is none. Nothing is removed.
template <class T>
void mergeEntries(std::optional<IdentifierMap<T>>& earlier, const std::optional<IdentifierMap<T>>& later) {
    if constexpr (Coalescable<T>) {
        tandrel::coalesce(earlier, later);
    } else {
        if (!later)
            return;
        if (!earlier)
            earlier.emplace();
        for (const auto& [key, value] : *later)
            earlier->insert_or_assign(key, value);
    }
}

// Drops the entries whose key `keep` refuses.
template <class T, class Predicate>
void removeEntriesUnless(std::optional<IdentifierMap<T>>& map, Predicate keep) {
    if (!map)
        return;
    for (auto it = map->begin(); it != map->end();) {
        if (keep(it->first))
            ++it;
        else
            it = map->erase(it);
    }
}

} // namespace tandrel
