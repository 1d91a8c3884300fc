#include "support/StampDamage.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace tandrel {

namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint8_t at(const std::string& bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// A PES time: 33 bits in five bytes, with marker bits between them.
std::uint64_t readPesTime(const std::string& bytes, std::size_t i) {
    return (std::uint64_t(at(bytes, i) >> 1 & 7) << 30) | (std::uint64_t(at(bytes, i + 1)) << 22) |
           (std::uint64_t(at(bytes, i + 2) >> 1) << 15) | (std::uint64_t(at(bytes, i + 3)) << 7) |
           (std::uint64_t(at(bytes, i + 4)) >> 1);
}

void writePesTime(std::string& bytes, std::size_t i, std::uint64_t time) {
    bytes[i] = char((at(bytes, i) & 0xF1) | ((time >> 29) & 0x0E));
    bytes[i + 1] = char(time >> 22);
    bytes[i + 2] = char(((time >> 14) & 0xFE) | 1);
    bytes[i + 3] = char(time >> 7);
    bytes[i + 4] = char(((time << 1) & 0xFE) | 1);
}

} // namespace

std::vector<std::uint64_t> matroskaClusterTimes(const std::filesystem::path& file) {
    const std::string bytes = bytesOf(file);
    const std::string cluster("\x1F\x43\xB6\x75", 4);
    std::vector<std::uint64_t> times;
    for (auto found = bytes.find(cluster); found != std::string::npos;
         found = bytes.find(cluster, found + 4)) {
        // The cluster's size (a variable-length number), an optional CRC-32 element, then its time.
        std::size_t i = found + 4;
        if (i >= bytes.size())
            break;
        int width = 1;
        while (width < 8 && !(at(bytes, i) & (0x80 >> (width - 1))))
            ++width;
        i += std::size_t(width);
        if (i + 6 < bytes.size() && at(bytes, i) == 0xBF)
            i += 6;
        if (i + 2 >= bytes.size() || at(bytes, i) != 0xE7)
            continue;
        const std::size_t size = at(bytes, i + 1) & 0x7F;
        std::uint64_t time = 0;
        for (std::size_t k = 0; k < size && i + 2 + k < bytes.size(); ++k)
            time = time << 8 | at(bytes, i + 2 + k);
        times.push_back(time);
    }
    return times;
}

namespace {

// Moves the times of the PES packets `moved` picks (by whether it carries pictures and the index of
// the picture packet it is or follows) by `seconds`, round the 33-bit clock. False when the stream
// has no `index`th video packet.
bool shiftTransportStreamPackets(const std::filesystem::path& file, int index, double seconds, bool lasting) {
    std::string bytes = bytesOf(file);
    constexpr std::size_t packetSize = 188;
    constexpr std::uint64_t clockRound = std::uint64_t(1) << 33;
    const auto shift = std::int64_t(std::llround(seconds * 90000));
    int seen = 0;
    for (std::size_t p = 0; p + packetSize <= bytes.size(); p += packetSize) {
        if (at(bytes, p) != 0x47 || !(at(bytes, p + 1) & 0x40))
            continue;
        std::size_t i = p + 4;
        if (at(bytes, p + 3) & 0x20)
            i += 1 + at(bytes, p + 4);
        // A video or sound PES header with its times: start code, the stream's ID, the flags saying
        // which times follow, and the times.
        if (i + 19 > p + packetSize || at(bytes, i) != 0 || at(bytes, i + 1) != 0 || at(bytes, i + 2) != 1 ||
            !(at(bytes, i + 7) & 0x80))
            continue;
        const bool video = (at(bytes, i + 3) & 0xF0) == 0xE0;
        if (!video && (at(bytes, i + 3) & 0xE0) != 0xC0)
            continue;
        const int picture = video ? seen++ : seen - 1;
        if (lasting ? picture < index : (!video || picture != index))
            continue;
        const int times = at(bytes, i + 7) & 0x40 ? 2 : 1;
        for (int t = 0; t < times; ++t) {
            const std::size_t field = i + 9 + 5 * std::size_t(t);
            const auto moved = (std::int64_t(readPesTime(bytes, field)) + shift) % std::int64_t(clockRound);
            writePesTime(bytes, field, std::uint64_t(moved < 0 ? moved + std::int64_t(clockRound) : moved));
        }
        if (!lasting)
            break;
    }
    if (seen <= index)
        return false;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

} // namespace

bool shiftTransportStreamPicture(const std::filesystem::path& file, int index, double seconds) {
    return shiftTransportStreamPackets(file, index, seconds, false);
}

bool shiftTransportStreamFrom(const std::filesystem::path& file, int index, double seconds) {
    return shiftTransportStreamPackets(file, index, seconds, true);
}

} // namespace tandrel
