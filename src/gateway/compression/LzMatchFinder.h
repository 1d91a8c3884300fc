#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// Finds the longest earlier occurrence of the bytes at a position through hash chains over 4-byte
// prefixes. The chains live in a ring as long as the farthest reachable distance, so memory is
// bounded by the window, not by the input; the tables are kept per thread between calls.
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

    // Positions must be asked in increasing order; skipped ones are indexed on the way. A match at
    // `preferredDistance` (which the coder repeats cheaply) wins over one that is a byte longer.
    Match find(std::size_t pos, std::size_t preferredDistance = 0);
    // Length of the match at pos against the bytes distance back, up to the maximum length.
    std::size_t matchLength(std::size_t pos, std::size_t distance) const;

private:
    struct Tables {
        std::vector<std::int32_t> heads;
        std::vector<std::int32_t> previous; // ring indexed by position modulo its size
    };
    static Tables& reusedTables();
    std::uint32_t hashAt(std::size_t pos) const;
    void indexUpTo(std::size_t pos);
    void indexRange(std::size_t begin, std::size_t end);

    std::span<const std::uint8_t> input_;
    Settings settings_;
    int hashBits_;
    std::size_t ringMask_;
    Tables& tables_;
    std::size_t indexed_ = 0;
};

} // namespace tandrel
