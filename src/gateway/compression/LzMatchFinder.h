#pragma once

#include "gateway/compression/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// For tests of the numbering's wrap-around: the number this thread's next call gives its first
// position. Setting it leaves the tables as they are, so entries numbered above it read as in reach.
namespace lz_testing {
std::uint32_t nextPositionNumber();
void setNextPositionNumber(std::uint32_t number);
} // namespace lz_testing

// Finds the longest earlier occurrence of the bytes at a position through hash chains over 4- or
// 5-byte prefixes. The chains live in a ring as long as the farthest reachable distance, so memory is
// bounded by the window, not by the input. The tables are kept per thread between calls and never
// cleared: each call numbers its positions above all earlier ones, so older entries read as out of reach.
class LzMatchFinder {
public:
    struct Settings {
        // 4 or 5: the bytes every entry of a chain shares. With 5, a 4-byte match is taken only at the
        // preferred distance.
        std::size_t hashedBytes;
        std::size_t maxDistance;
        std::size_t maxLength;
        int maxCandidates;      // chain entries examined per search
        std::size_t goodEnough; // stop searching once a match this long is found
        // A 4-byte match farther back than this counts as none.
        std::size_t farthestShortMatch;
        // Each 2^strideGrowth positions without a match in a row add one to the step between searches.
        int strideGrowth;
    };
    struct Match {
        std::size_t length = 0;
        std::size_t distance = 0;
    };
    static constexpr std::size_t kMinLength = 4;

    LzMatchFinder(std::span<const std::uint8_t> input, Settings settings);

    // Positions are asked in increasing order; skipped ones are indexed on the way. A match at
    // `preferredDistance` (which the coder repeats cheaply) wins over one that is a byte longer. The
    // chain is walked only when its newest entry shares the 4-byte prefix: positions that find nothing
    // there rarely find anything further down, and on data that does not compress they are most.

    // The next match from pos on, pos left at its start. Positions without one are stepped over with
    // a stride that grows with the run since runStart. Length 0 when the input ends first.
    Match next(std::size_t& pos, std::size_t runStart, std::size_t preferredDistance);
    // A match at pos longer than `longerThan`, from up to `candidates` chain entries; or none (length 0).
    Match find(std::size_t pos, std::size_t preferredDistance, std::size_t longerThan, int candidates);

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
    friend std::uint32_t lz_testing::nextPositionNumber();
    friend void lz_testing::setNextPositionNumber(std::uint32_t number);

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
    std::uint32_t hashAt(const std::uint8_t* at) const {
        std::uint64_t key = byteorder::readLe32(at);
        if (settings_.hashedBytes == 5)
            key |= std::uint64_t{at[4]} << 32;
        return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15u) >> hashShift_);
    }
    bool canStartMatch(std::size_t pos) const {
        return input_.size() >= settings_.hashedBytes && pos <= lastStart_;
    }
    bool worthTaking(Match match, std::size_t preferredDistance) const {
        return match.length > kMinLength ||
               (match.length == kMinLength &&
                (match.distance == preferredDistance ||
                 (settings_.hashedBytes == kMinLength && match.distance <= settings_.farthestShortMatch)));
    }
    struct Probe {
        std::uint32_t newest;  // the chain's newest entry before pos
        bool newestMatches;    // it shares pos's prefix
        bool preferredMatches; // so do the bytes at the preferred distance
    };
    // Indexes pos, which must follow the last indexed position.
    Probe probe(std::size_t pos, std::size_t preferredDistance);
    // Indexes the positions [begin, end).
    void insertRange(std::size_t begin, std::size_t end);
    void indexUpTo(std::size_t pos);
    // Walks the chain from `candidate` on, candidates entries at most.
    Match search(std::size_t pos, std::size_t preferredDistance, std::size_t longerThan,
                 std::uint32_t candidate, int candidates) const;

    // The table stores are of 32-bit words; fields the loops read after them are of other types, so
    // the compiler need not reload them.
    std::span<const std::uint8_t> input_;
    Settings settings_;
    std::uint32_t* heads_;
    std::uint32_t* previous_;
    std::size_t ringMask_;
    std::size_t hashShift_;
    std::size_t lastStart_; // the last position that can start a match, when the input has one
    std::uint64_t base_;
    std::size_t indexed_ = 0;
};

} // namespace tandrel
