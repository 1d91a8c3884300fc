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

// The encoder keeps its state offset by the table size, in [stateCount, 2 * stateCount): then the bit
// count a symbol writes and the state it moves to each take one add and one shift.
struct EncoderEntry {
    std::uint32_t bitsDelta; // (state + bitsDelta) >> 16 is the number of bits to write
    std::int32_t stateDelta; // added to the state shifted by those bits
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

// The encoder's state before the first symbol, and the state the decoder starts from afterwards.
inline std::uint32_t encoderStart(int stateCount) {
    return static_cast<std::uint32_t>(stateCount);
}
inline int encoderFinal(std::uint32_t state, int stateCount) {
    return static_cast<int>(state) - stateCount;
}

// Encodes one symbol: writes the low bits of the state and moves to the symbol's state.
// With extra bits: a value's extra bits come first, its symbol's state bits next, as one field.
template <class Stream>
inline void encodeValue(std::uint32_t& state, const EncoderEntry& entry, int extraBits, std::uint32_t extra,
                        Stream& out) {
    const std::uint32_t bits = (state + entry.bitsDelta) >> 16;
    out.push(extraBits + static_cast<int>(bits), extra | ((state & ((1u << bits) - 1)) << extraBits));
    state = (state >> bits) + static_cast<std::uint32_t>(entry.stateDelta);
}
template <class Stream>
inline void encodeSymbol(std::uint32_t& state, const EncoderEntry& entry, Stream& out) {
    const std::uint32_t bits = (state + entry.bitsDelta) >> 16;
    out.push(static_cast<int>(bits), state & ((1u << bits) - 1));
    state = (state >> bits) + static_cast<std::uint32_t>(entry.stateDelta);
}

} // namespace tandrel::fse
