#pragma once
// Per-player values plus a default (kept under the absent key) for players with no entry. Coded as
// a flat [key, value, key, value, ...] list, a key being a player identifier or null for the
// default: [null, "L"] selects layer L for everyone.

#include <map>
#include <optional>
#include <string>

namespace tandrel {

template <class T> struct SlideMultiVal {
    using Key = std::optional<std::string>;
    // Ordered by key, the default entry first, so the coded list is the same on every write.
    std::map<Key, T> values;

    friend bool operator==(const SlideMultiVal&, const SlideMultiVal&) = default;
};

} // namespace tandrel
