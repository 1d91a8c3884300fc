#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian field access for the block headers and bit streams of the compressed formats. Whole
// words go through memcpy, which compilers turn into single loads and stores; the hot loops of the
// coders depend on it.

namespace tandrel::byteorder {

template <typename Word> inline Word littleEndian(Word value) {
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof(Word) == 8)
            return __builtin_bswap64(value);
        else
            return __builtin_bswap32(value);
    }
    return value;
}

inline std::uint16_t readLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return littleEndian(value);
}

inline std::uint64_t readLe64(const std::uint8_t* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return littleEndian(value);
}

inline void storeLe32(std::uint8_t* p, std::uint32_t value) {
    value = littleEndian(value);
    std::memcpy(p, &value, sizeof value);
}

inline void storeLe64(std::uint8_t* p, std::uint64_t value) {
    value = littleEndian(value);
    std::memcpy(p, &value, sizeof value);
}

inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void appendLe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    appendLe32(out, static_cast<std::uint32_t>(value));
    appendLe32(out, static_cast<std::uint32_t>(value >> 32));
}

// Four-character block tags, read as little-endian words ("bvx2" is 0x32787662).
constexpr std::uint32_t tag(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | (std::uint32_t(std::uint8_t(text[1])) << 8) |
           (std::uint32_t(std::uint8_t(text[2])) << 16) | (std::uint32_t(std::uint8_t(text[3])) << 24);
}

} // namespace tandrel::byteorder
