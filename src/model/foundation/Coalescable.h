#pragma once

// Merging a later change record into an earlier one, in place: coalesce(earlier, later). A change
// record sets only what changed, so an absent later value never clears anything and no merge ever
// removes a map entry; removals are the owning record's own operations.
//
// Coalescable types: bool (the later value replaces), std::optional<T> and maps (std::map,
// std::unordered_map, tsl::ordered_map) of Coalescable values, and every record with a member
//     void coalesce(const Record& later);

#include <tsl/ordered_map.h>

#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace tandrel {

template <class T>
concept HasCoalesceMember = requires(T& earlier, const T& later) {
    earlier.coalesce(later);
};

template <class T> struct IsCoalescable : std::bool_constant<HasCoalesceMember<T>> {};
template <> struct IsCoalescable<bool> : std::true_type {};
template <class T> struct IsCoalescable<std::optional<T>> : IsCoalescable<T> {};
template <class K, class V, class... Rest>
struct IsCoalescable<std::map<K, V, Rest...>> : IsCoalescable<V> {};
template <class K, class V, class... Rest>
struct IsCoalescable<std::unordered_map<K, V, Rest...>> : IsCoalescable<V> {};
template <class K, class V, class... Rest>
struct IsCoalescable<tsl::ordered_map<K, V, Rest...>> : IsCoalescable<V> {};

template <class T>
concept Coalescable = IsCoalescable<T>::value;

// Declared together so that each overload sees the others whatever the nesting.
inline void coalesce(bool& earlier, bool later) {
    earlier = later;
}
template <HasCoalesceMember T> void coalesce(T& earlier, const T& later);
template <Coalescable T> void coalesce(std::optional<T>& earlier, const std::optional<T>& later);
template <class K, Coalescable V, class... Rest>
void coalesce(std::map<K, V, Rest...>& earlier, const std::map<K, V, Rest...>& later);
template <class K, Coalescable V, class... Rest>
void coalesce(std::unordered_map<K, V, Rest...>& earlier, const std::unordered_map<K, V, Rest...>& later);
template <class K, Coalescable V, class... Rest>
void coalesce(tsl::ordered_map<K, V, Rest...>& earlier, const tsl::ordered_map<K, V, Rest...>& later);

template <HasCoalesceMember T> void coalesce(T& earlier, const T& later) {
    earlier.coalesce(later);
}

// Absent later: unchanged. Absent earlier: a copy of the later value. Both: merged.
template <Coalescable T> void coalesce(std::optional<T>& earlier, const std::optional<T>& later) {
    if (!later)
        return;
    if (!earlier)
        earlier = later;
    else
        coalesce(*earlier, *later);
}

namespace detail {

// Every later entry is added, or merged into the earlier entry of its key; in the later map's order.
template <class Map> void coalesceEntries(Map& earlier, const Map& later) {
    for (const auto& [key, value] : later) {
        auto found = earlier.find(key);
        if (found == earlier.end())
            earlier.emplace(key, value);
        else if constexpr (requires { found.value(); })
            coalesce(found.value(), value); // tsl::ordered_map hands out values this way
        else
            coalesce(found->second, value);
    }
}

} // namespace detail

template <class K, Coalescable V, class... Rest>
void coalesce(std::map<K, V, Rest...>& earlier, const std::map<K, V, Rest...>& later) {
    detail::coalesceEntries(earlier, later);
}
template <class K, Coalescable V, class... Rest>
void coalesce(std::unordered_map<K, V, Rest...>& earlier, const std::unordered_map<K, V, Rest...>& later) {
    detail::coalesceEntries(earlier, later);
}
template <class K, Coalescable V, class... Rest>
void coalesce(tsl::ordered_map<K, V, Rest...>& earlier, const tsl::ordered_map<K, V, Rest...>& later) {
    detail::coalesceEntries(earlier, later);
}

} // namespace tandrel
