#pragma once

#include <cstdint>
#include <span>

// Finite-state entropy tables. A symbol of normalized frequency f owns f consecutive states, in
// symbol order; each state says how many bits to read and which base to add to reach the next state.

namespace tandrel::fse {

struct SymbolDecoderEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::int16_t delta;
};

// For L, M and D values: the state bits and the symbol's extra value bits are read together.
struct ValueDecoderEntry {
    std::uint8_t totalBits;
    std::uint8_t valueBits;
    std::int16_t delta;
    std::int32_t valueBase;
};

struct EncoderEntry {
    std::int16_t threshold; // states at or above it write `bits` bits, the others one bit less
    std::int16_t bits;
    std::int16_t deltaHigh;
    std::int16_t deltaLow;
};

// True when the frequencies fill exactly stateCount states.
bool frequenciesFill(std::span<const std::uint16_t> frequencies, int stateCount);

// The frequencies must fill the table (frequenciesFill); the table has stateCount entries.
void buildSymbolDecoder(std::span<const std::uint16_t> frequencies, std::span<SymbolDecoderEntry> table);
void buildValueDecoder(std::span<const std::uint16_t> frequencies, std::span<const std::uint8_t> extraBits,
                       std::span<const std::int32_t> valueBases, std::span<ValueDecoderEntry> table);
// One entry per symbol; unused symbols get none that is valid.
void buildEncoder(std::span<const std::uint16_t> frequencies, int stateCount, std::span<EncoderEntry> table);

// Scales symbol counts to frequencies that fill stateCount states, every used symbol keeping at least one.
void normalizeCounts(std::span<const std::uint32_t> counts, int stateCount,
                     std::span<std::uint16_t> frequencies);

// Encodes one symbol: writes the low bits of the state and moves to the symbol's state.
template <class Stream> inline void encodeSymbol(int& state, const EncoderEntry& entry, Stream& out) {
    const int bits = state >= entry.threshold ? entry.bits : entry.bits - 1;
    const int delta = state >= entry.threshold ? entry.deltaHigh : entry.deltaLow;
    out.push(bits, static_cast<std::uint64_t>(state) & ((1u << bits) - 1));
    state = delta + (state >> bits);
}

} // namespace tandrel::fse
