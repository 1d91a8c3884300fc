#include "gateway/compression/LzMatchFinder.h"

#include "gateway/compression/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tandrel {
namespace {

constexpr std::size_t kIndexedEnds = 8;

} // namespace

LzMatchFinder::LzMatchFinder(std::span<const std::uint8_t> input, Settings settings)
    : input_(input), settings_(settings),
      // Small inputs get small tables: clearing them is part of every call.
      hashBits_(std::clamp(static_cast<int>(std::bit_width(input.size())) - 1, 10, 16)),
      ringMask_(std::bit_ceil(std::min(std::max(input.size(), std::size_t(1)), settings.maxDistance + 1)) -
                1),
      tables_(reusedTables()) {
    tables_.heads.assign(std::size_t(1) << hashBits_, -1);
    // Every ring entry is written before it is read, so it needs no clearing.
    tables_.previous.resize(ringMask_ + 1);
}

// Fresh tables would be new pages from the kernel, cleared and faulted in for every payload.
LzMatchFinder::Tables& LzMatchFinder::reusedTables() {
    thread_local Tables tables;
    return tables;
}

std::uint32_t LzMatchFinder::hashAt(std::size_t pos) const {
    return (byteorder::readLe32(&input_[pos]) * 2654435761u) >> (32 - hashBits_);
}

void LzMatchFinder::indexUpTo(std::size_t pos) {
    const std::size_t end = std::min(pos, input_.size() >= kMinLength ? input_.size() - kMinLength + 1 : 0);
    // Inside a long stretch (the body of a match) only its ends are indexed: later matches mostly
    // start where earlier ones started or ended, and indexing every byte costs more than it finds.
    if (end > indexed_ + 2 * kIndexedEnds) {
        indexRange(indexed_, indexed_ + kIndexedEnds);
        indexed_ = end - kIndexedEnds;
    }
    indexRange(indexed_, end);
    indexed_ = std::max(indexed_, end);
}

void LzMatchFinder::indexRange(std::size_t begin, std::size_t end) {
    for (std::size_t pos = begin; pos < end; ++pos) {
        std::int32_t& head = tables_.heads[hashAt(pos)];
        tables_.previous[pos & ringMask_] = head;
        head = static_cast<std::int32_t>(pos);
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

LzMatchFinder::Match LzMatchFinder::find(std::size_t pos, std::size_t preferredDistance) {
    indexUpTo(pos);
    Match best;
    if (input_.size() - pos < kMinLength)
        return best;
    const std::size_t limit = std::min(settings_.maxLength, input_.size() - pos);
    const std::uint32_t prefix = byteorder::readLe32(&input_[pos]);
    Match preferred;
    if (preferredDistance != 0 && preferredDistance <= pos &&
        byteorder::readLe32(&input_[pos - preferredDistance]) == prefix) {
        preferred = {matchLength(pos, preferredDistance), preferredDistance};
        best = {preferred.length + 1, 0}; // others must beat it by two bytes
    }
    std::int32_t candidate = tables_.heads[hashAt(pos)];
    for (int left = settings_.maxCandidates; candidate >= 0 && left > 0 && best.length < limit; --left) {
        const std::size_t distance = pos - static_cast<std::size_t>(candidate);
        if (distance > settings_.maxDistance)
            break;
        // Only a candidate that beats the best so far at its last byte is worth measuring.
        if (input_[candidate + best.length] == input_[pos + best.length] &&
            byteorder::readLe32(&input_[candidate]) == prefix) {
            const std::size_t length = matchLength(pos, distance);
            if (length > best.length) {
                best = {length, distance};
                if (length >= settings_.goodEnough)
                    break;
            }
        }
        candidate = tables_.previous[static_cast<std::size_t>(candidate) & ringMask_];
    }
    indexUpTo(pos + 1);
    return best.distance == 0 ? preferred : best;
}

} // namespace tandrel
