#pragma once
// A map from identifier to record, as the state records keep their child records and per-player
// tables. Entries keep their insertion order (so a record writes back as it was read), but two
// maps are equal when they hold the same keys with equal values, in any order. A later map merges
// into an earlier one entry by entry and never removes an entry.
#include "model/foundation/Coalescable.h"
#include "model/foundation/coding/CodingDeclarations.h"

#include <optional>
#include <string>

namespace tandrel {

template <class T> class IdentifierMap : public OrderedMap<T> {
public:
    using OrderedMap<T>::OrderedMap;

    friend bool operator==(const IdentifierMap& a, const IdentifierMap& b) {
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            auto it = b.find(key);
            if (it == b.end() || !(it->second == value))
                return false;
        }
        return true;
    }
};

template <class T> struct Coding<IdentifierMap<T>> : KeyedMapCoding<IdentifierMap<T>> {};

template <class T> struct IsCoalescable<IdentifierMap<T>> : IsCoalescable<T> {};

template <Coalescable T> void coalesce(IdentifierMap<T>& earlier, const IdentifierMap<T>& later) {
    detail::coalesceEntries(earlier, later);
}

// What a child's writer does with its change: merged into the parent's entry under the child's
// identifier, or added (with the map) when there is none.
template <Coalescable T>
void coalesceEntry(std::optional<IdentifierMap<T>>& map, const std::string& key, const T& change) {
    if (!map)
        map.emplace();
    if (auto it = map->find(key); it != map->end())
        coalesce(it.value(), change);
    else
        map->emplace(key, change);
}

} // namespace tandrel
