#pragma once

#include "gateway/compression/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// Finds the longest earlier occurrence of the bytes at a position through hash chains over 4-byte
// prefixes. The chains live in a ring as long as the farthest reachable distance, so memory is
// bounded by the window, not by the input. The tables are kept per thread between calls and never
// cleared: each call numbers its positions above all earlier ones, so older entries read as out of reach.
class LzMatchFinder {
public:
    struct Settings {
        std::size_t maxDistance;
        std::size_t maxLength;
        int maxCandidates;      // chain entries examined per search
        std::size_t goodEnough; // stop searching once a match this long is found
    };
    struct Match {
        std::size_t length = 0;
        std::size_t distance = 0;
    };
    static constexpr std::size_t kMinLength = 4;

    LzMatchFinder(std::span<const std::uint8_t> input, Settings settings);

    // Positions must be asked in increasing order, at least kMinLength bytes before the end; skipped
    // ones are indexed on the way. Gives a match longer than `longerThan` or none (length 0), looking
    // at up to `candidates` chain entries. A match at `preferredDistance` (which the coder repeats
    // cheaply) wins over one that is a byte longer. The chain is walked only when its newest entry
    // shares the 4-byte prefix: positions that find nothing there rarely find anything further down,
    // and they are the common case on data that does not compress, so they cost a probe and no call.
    Match find(std::size_t pos, std::size_t preferredDistance, std::size_t longerThan, int candidates) {
        if (indexed_ < pos)
            indexUpTo(pos);
        const std::uint8_t* const here = &input_[pos];
        const std::uint32_t prefix = byteorder::readLe32(here);
        std::uint32_t& head = heads_[hashOf(prefix)];
        const std::uint32_t newest = head;
        const auto numbered = static_cast<std::uint32_t>(base_ + pos);
        previous_[numbered & ringMask_] = newest;
        head = numbered;
        indexed_ = pos + 1;
        const std::uint32_t distance = numbered - newest;
        const bool newestMatches = distance - 1 < std::min(settings_.maxDistance, pos) &&
                                   byteorder::readLe32(here - distance) == prefix;
        const bool preferredMatches = preferredDistance != 0 && preferredDistance <= pos &&
                                      byteorder::readLe32(here - preferredDistance) == prefix;
        if (!newestMatches && !preferredMatches)
            return {};
        return search(pos, preferredDistance, longerThan, newest, newestMatches ? candidates : 0);
    }
    Match find(std::size_t pos, std::size_t preferredDistance) {
        return find(pos, preferredDistance, kMinLength - 1, settings_.maxCandidates);
    }
    // Length of the match at pos against the bytes distance back, up to the maximum length.
    std::size_t matchLength(std::size_t pos, std::size_t distance) const {
        return commonLength(&input_[pos], &input_[pos - distance],
                            std::min(settings_.maxLength, input_.size() - pos));
    }

private:
    struct Tables {
        std::vector<std::uint32_t> heads;
        std::vector<std::uint32_t> previous; // ring indexed by numbered position modulo its size
        std::uint32_t nextBase = 1;          // numbers below it belong to earlier calls
    };
    // Up to a table a quarter the input's size: few enough collisions that the newest entry of a chain
    // tells whether the prefix occurred at all, and small inputs keep their probes in the nearer caches.
    static constexpr int kHashBits = 17;
    static Tables& reusedTables();

    static std::size_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
        std::size_t length = 0;
        while (length + 8 <= limit) {
            const std::uint64_t difference =
                byteorder::readLe64(a + length) ^ byteorder::readLe64(b + length);
            if (difference != 0)
                return length + static_cast<std::size_t>(std::countr_zero(difference) / 8);
            length += 8;
        }
        while (length < limit && a[length] == b[length])
            ++length;
        return length;
    }
    std::uint32_t hashOf(std::uint32_t prefix) const { return (prefix * 2654435761u) >> hashShift_; }
    // Indexes the positions [begin, end).
    void insertRange(std::size_t begin, std::size_t end);
    void indexUpTo(std::size_t pos);
    // Walks the chain from `candidate` on, candidates entries at most.
    Match search(std::size_t pos, std::size_t preferredDistance, std::size_t longerThan,
                 std::uint32_t candidate, int candidates) const;

    std::span<const std::uint8_t> input_;
    Settings settings_;
    std::uint32_t* heads_;
    std::uint32_t* previous_;
    std::uint32_t ringMask_;
    int hashShift_;
    std::uint32_t base_;
    std::size_t indexed_ = 0;
};

} // namespace tandrel
