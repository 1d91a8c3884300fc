#include "model/foundation/Identifiers.h"

#include "model/foundation/Precondition.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace tandrel {

namespace {

constexpr std::size_t digestLength = 7;

// Seconds between the Unix epoch and 2001-01-01 00:00 UTC, the epoch the stored keys were made with.
constexpr double referenceDateOffset = 978307200.0;

void fillRandom(std::uint8_t* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            TANDREL_PRECONDITION(errno == EINTR, "the system's secure random source is unavailable");
            continue;
        }
        filled += static_cast<std::size_t>(got);
    }
}

// Lowest base58 digit first; the part of the value above 58^7 is dropped.
std::string digestCharacters(std::uint64_t value) {
    std::string result(digestLength, ' ');
    for (char& character : result) {
        character = base58Alphabet[value % 58];
        value /= 58;
    }
    return result;
}

double secondsSinceReferenceDate(const statx_timestamp& time) {
    return static_cast<double>(time.tv_sec) - referenceDateOffset + time.tv_nsec / 1e9;
}

bool fitsInt64(double value) {
    // Strictly inside the signed 64-bit range: -2^63 < value < 2^63.
    return value > -9223372036854775808.0 && value < 9223372036854775808.0;
}

} // namespace

std::string randomIdentifier(std::size_t length) {
    std::string result;
    result.reserve(length);
    std::array<std::uint8_t, 64> pool{};
    std::size_t used = pool.size();
    while (result.size() < length) {
        if (used == pool.size()) {
            fillRandom(pool.data(), pool.size());
            used = 0;
        }
        unsigned product = 58u * pool[used++];
        // 256 mod 58 = 24: rejecting these low bytes leaves every index equally likely.
        if ((product & 0xFFu) < 24u)
            continue;
        result += base58Alphabet[product >> 8];
    }
    return result;
}

std::string urlDigest(std::string_view absoluteString) {
    std::uint64_t h = absoluteString.size();
    std::uint64_t i = 0;
    for (unsigned char byte : absoluteString) {
        std::uint64_t t = h + (i + 1987813591ull) * byte + 9274509827352992ull;
        h = (i + t + 18809681771ull) * t;
        ++i;
    }
    return digestCharacters(h);
}

std::optional<std::string> fileKeyFromAttributes(double creationDate, double modificationDate,
                                                 std::int64_t size) {
    // The stored keys fall back to 3 trunc(c) + 5 trunc(m) when the mixed value leaves 64 bits, but
    // that sum then overflows as well, so such dates have no key.
    double mixed = std::floor(2.5 * creationDate + 3.1 * modificationDate);
    if (!fitsInt64(mixed))
        return std::nullopt;
    auto v = static_cast<std::int64_t>(mixed);
    std::uint64_t sizeSquared = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(size);
    auto key = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) ^ sizeSquared);

    // Each digit from the unsigned pattern, the quotient as a signed division (truncating toward
    // zero): existing names of negative keys were made that way.
    std::string result(digestLength, ' ');
    for (char& character : result) {
        character = base58Alphabet[static_cast<std::uint64_t>(key) % 58];
        key /= 58;
    }
    return result;
}

std::optional<std::string> fileKey(const std::filesystem::path& path) {
    struct statx attributes {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &attributes) !=
        0)
        return std::nullopt;
    constexpr unsigned required = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
    if ((attributes.stx_mask & required) != required || !S_ISREG(attributes.stx_mode))
        return std::nullopt;
    return fileKeyFromAttributes(secondsSinceReferenceDate(attributes.stx_btime),
                                 secondsSinceReferenceDate(attributes.stx_mtime),
                                 static_cast<std::int64_t>(attributes.stx_size));
}

} // namespace tandrel
