/*
 * Builds a random version 4 UUID string from 16 bytes drawn from `std::random_device`.
 */
#include "model/UuidString.h"

#include <array>
#include <cstdint>
#include <random>

namespace tandrel {

std::string makeUuidString() {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::random_device source; // the system's random source
    std::array<std::uint8_t, 16> bytes{};
    // Each 32-bit draw fills four bytes, lowest byte first, so four draws cover all sixteen.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = source();
        for (std::size_t j = 0; j < 4; ++j)
            bytes[i + j] = std::uint8_t(word >> (8 * j));
    }
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives 8-4-4-4-12 hex groups and 36
        // characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace tandrel
