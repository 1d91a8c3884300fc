#include "gateway/compression/FseTables.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <vector>

namespace tandrel::fse {
namespace {

// Shift that brings f into [stateCount, 2 * stateCount).
int shiftFor(int frequency, int stateCount) {
    return std::countl_zero(static_cast<std::uint32_t>(frequency)) -
           std::countl_zero(static_cast<std::uint32_t>(stateCount));
}

// Calls visit(symbol, readBits, delta) for each state in order. The first states of a symbol read
// `shift` bits and lead to the upper range of next states, the rest read one bit less.
template <class Visit>
void forEachState(std::span<const std::uint16_t> frequencies, int stateCount, Visit visit) {
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const int frequency = frequencies[symbol];
        if (frequency == 0)
            continue;
        const int shift = shiftFor(frequency, stateCount);
        const int wideStates = ((2 * stateCount) >> shift) - frequency;
        for (int j = 0; j < frequency; ++j) {
            if (j < wideStates)
                visit(symbol, shift, ((frequency + j) << shift) - stateCount);
            else
                visit(symbol, shift - 1, (j - wideStates) << (shift - 1));
        }
    }
}

} // namespace

bool frequenciesFill(std::span<const std::uint16_t> frequencies, int stateCount) {
    return std::accumulate(frequencies.begin(), frequencies.end(), 0) == stateCount;
}

void buildSymbolDecoder(std::span<const std::uint16_t> frequencies, std::span<SymbolDecoderEntry> table) {
    auto entry = table.begin();
    forEachState(frequencies, static_cast<int>(table.size()), [&](std::size_t symbol, int bits, int delta) {
        *entry++ = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(symbol),
                    static_cast<std::int16_t>(delta)};
    });
}

void buildValueDecoder(std::span<const std::uint16_t> frequencies, std::span<const std::uint8_t> extraBits,
                       std::span<const std::int32_t> valueBases, std::span<ValueDecoderEntry> table) {
    auto entry = table.begin();
    forEachState(frequencies, static_cast<int>(table.size()), [&](std::size_t symbol, int bits, int delta) {
        *entry++ = {static_cast<std::uint8_t>(bits + extraBits[symbol]), extraBits[symbol],
                    static_cast<std::int16_t>(delta), valueBases[symbol]};
    });
}

void buildEncoder(std::span<const std::uint16_t> frequencies, int stateCount, std::span<EncoderEntry> table) {
    // A symbol of frequency f owns the states from `offset` on. From state s (offset by stateCount), it
    // writes `shift` bits when s >= f << shift, one less otherwise, and moves to the state its
    // decoder entry leads back from: offset - f + (s >> bits), both ways.
    int offset = 0;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        const int frequency = frequencies[symbol];
        table[symbol] = {};
        if (frequency == 0)
            continue;
        const int shift = shiftFor(frequency, stateCount);
        table[symbol] = {static_cast<std::uint32_t>((shift << 16) - (frequency << shift)),
                         offset - frequency + stateCount};
        offset += frequency;
    }
}

void normalizeCounts(std::span<const std::uint32_t> counts, int stateCount,
                     std::span<std::uint16_t> frequencies) {
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
    std::fill(frequencies.begin(), frequencies.end(), 0);
    if (total == 0) {
        frequencies[0] = static_cast<std::uint16_t>(stateCount);
        return;
    }
    int assigned = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0)
            continue;
        const std::uint64_t scaled = (std::uint64_t(counts[i]) * stateCount * 2 + total) / (2 * total);
        frequencies[i] = static_cast<std::uint16_t>(std::max<std::uint64_t>(scaled, 1));
        assigned += frequencies[i];
    }
    // Settle the rounding error where it costs least: a state given to (or taken from) symbol i
    // changes the coded size by about counts[i] / frequencies[i] bits.
    while (assigned != stateCount) {
        const bool add = assigned < stateCount;
        std::size_t best = counts.size();
        double bestGain = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] == 0 || (!add && frequencies[i] <= 1))
                continue;
            const double gain =
                add ? double(counts[i]) / (frequencies[i] + 1) : -double(counts[i]) / (frequencies[i] - 1);
            if (best == counts.size() || gain > bestGain) {
                best = i;
                bestGain = gain;
            }
        }
        const int step = add ? 1 : -1;
        frequencies[best] = static_cast<std::uint16_t>(frequencies[best] + step);
        assigned += step;
    }
}

} // namespace tandrel::fse
