#pragma once
// Bytes of a network answer kept for more than one reader, each at its own place in them.
#include <algorithm>
#include <cstdint>
#include <deque>

namespace tandrel {

// Copies into `buffer` (at most `size`) what `kept`, holding the answer's bytes from `keptFrom` on,
// holds at `position`, and moves `position` past them; 0 when it holds none there yet.
inline int copyKeptBytes(const std::deque<std::uint8_t>& kept, std::int64_t keptFrom, std::int64_t& position,
                         std::uint8_t* buffer, int size) {
    const std::int64_t available = keptFrom + std::int64_t(kept.size()) - position;
    if (available <= 0)
        return 0;
    const auto count = int(std::min<std::int64_t>(size, available));
    const auto first = kept.begin() + (position - keptFrom);
    std::copy(first, first + count, buffer);
    position += count;
    return count;
}

} // namespace tandrel
