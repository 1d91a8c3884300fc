#include "gateway/compression/LzMatchFinder.h"

#include "gateway/compression/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tandrel {
namespace {

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

} // namespace

LzMatchFinder::LzMatchFinder(std::span<const std::uint8_t> input, Settings settings)
    : input_(input), settings_(settings),
      // Small inputs get a small table: clearing it is part of every call.
      hashBits_(std::clamp(static_cast<int>(std::bit_width(input.size())), 10, 16)),
      heads_(std::size_t(1) << hashBits_, -1), previous_(input.size(), -1) {}

std::uint32_t LzMatchFinder::hashAt(std::size_t pos) const {
    return (load32(&input_[pos]) * 2654435761u) >> (32 - hashBits_);
}

void LzMatchFinder::indexUpTo(std::size_t pos) {
    const std::size_t end = std::min(pos, input_.size() >= kMinLength ? input_.size() - kMinLength + 1 : 0);
    for (; indexed_ < end; ++indexed_) {
        std::int32_t& head = heads_[hashAt(indexed_)];
        previous_[indexed_] = head;
        head = static_cast<std::int32_t>(indexed_);
    }
}

std::size_t LzMatchFinder::matchLength(std::size_t pos, std::size_t distance) const {
    const std::size_t limit = std::min(settings_.maxLength, input_.size() - pos);
    const std::uint8_t* a = &input_[pos];
    const std::uint8_t* b = a - distance;
    std::size_t length = 0;
    while (length + 8 <= limit) {
        const std::uint64_t difference = byteorder::readLe64(a + length) ^ byteorder::readLe64(b + length);
        if (difference != 0)
            return length + static_cast<std::size_t>(std::countr_zero(difference) / 8);
        length += 8;
    }
    while (length < limit && a[length] == b[length])
        ++length;
    return length;
}

LzMatchFinder::Match LzMatchFinder::find(std::size_t pos) {
    indexUpTo(pos);
    Match best;
    if (input_.size() - pos < kMinLength)
        return best;
    const std::size_t limit = std::min(settings_.maxLength, input_.size() - pos);
    const std::uint32_t prefix = load32(&input_[pos]);
    std::int32_t candidate = heads_[hashAt(pos)];
    for (int left = settings_.maxCandidates; candidate >= 0 && left > 0; --left) {
        const std::size_t distance = pos - static_cast<std::size_t>(candidate);
        if (distance > settings_.maxDistance)
            break;
        // Only a candidate that beats the best so far at its last byte is worth measuring.
        if (input_[candidate + best.length] == input_[pos + best.length] &&
            load32(&input_[candidate]) == prefix) {
            const std::size_t length = matchLength(pos, distance);
            if (length > best.length) {
                best = {length, distance};
                if (length >= settings_.goodEnough || length >= limit)
                    break;
            }
        }
        candidate = previous_[candidate];
    }
    indexUpTo(pos + 1);
    return best;
}

} // namespace tandrel
