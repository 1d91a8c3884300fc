#pragma once
// A value per player identifier, with a default entry (under the absent key) for every player
// without an entry of its own. Coded as a flat list alternating key and value, the key being the
// player identifier or null for the default entry: [null, "L"] selects layer L for everyone.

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
