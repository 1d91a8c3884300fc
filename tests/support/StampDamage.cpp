/*
 * These functions damage the timestamps of media files on disk for tests, reading each file whole
 * through fileBytes. Matroska cluster times are only read. For MPEG transport streams, pesHeaders
 * finds each picture or sound PES header that starts a 188-byte packet; the shift functions
 * rewrite the 33-bit, 90 kHz times in those headers in place and write the file back.
 * transportStreamFromPicture uses the same scan to cut the stream at a picture.
 */
#include "support/StampDamage.h"

#include "support/FileBytes.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace tandrel {

namespace {

// Reads a byte as unsigned, since char may be signed.
std::uint8_t at(const std::string& bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// A PES time: 33 bits in five bytes, with marker bits between them.
std::uint64_t readPesTime(const std::string& bytes, std::size_t i) {
    // Collects bits 32–30 from bits 3–1 of the first byte, then 8, 7, 8 and 7 bits, skipping each
    // marker bit: 3+8+7+8+7 = 33 bits.
    return (std::uint64_t(at(bytes, i) >> 1 & 7) << 30) | (std::uint64_t(at(bytes, i + 1)) << 22) |
           (std::uint64_t(at(bytes, i + 2) >> 1) << 15) | (std::uint64_t(at(bytes, i + 3)) << 7) |
           (std::uint64_t(at(bytes, i + 4)) >> 1);
}

void writePesTime(std::string& bytes, std::size_t i, std::uint64_t time) {
    // The 0xF1 mask keeps the prefix nibble and the marker bit of the first byte; the marker bits
    // of the third and fifth bytes are set to 1.
    bytes[i] = char((at(bytes, i) & 0xF1) | ((time >> 29) & 0x0E));
    bytes[i + 1] = char(time >> 22);
    bytes[i + 2] = char(((time >> 14) & 0xFE) | 1);
    bytes[i + 3] = char(time >> 7);
    bytes[i + 4] = char(((time << 1) & 0xFE) | 1);
}

} // namespace

std::vector<std::uint64_t> matroskaClusterTimes(const std::filesystem::path& file) {
    const std::string bytes = fileBytes(file);
    const std::string cluster("\x1F\x43\xB6\x75", 4);
    std::vector<std::uint64_t> times;
    for (auto found = bytes.find(cluster); found != std::string::npos;
         found = bytes.find(cluster, found + 4)) {
        // The cluster's size (a variable-length number), an optional CRC-32 element, then its time.
        std::size_t i = found + 4;
        if (i >= bytes.size())
            break;
        int width = 1;
        // The width of the size number is the position of its first set bit: 0x40 gives 2, 0x01
        // gives 8.
        while (width < 8 && !(at(bytes, i) & (0x80 >> (width - 1))))
            ++width;
        i += std::size_t(width);
        // 0xBF is a CRC-32 element: its ID, a size byte and four data bytes, which makes 6 bytes.
        if (i + 6 < bytes.size() && at(bytes, i) == 0xBF)
            i += 6;
        // A match not followed by a Timestamp element (0xE7) is skipped without adding a time.
        if (i + 2 >= bytes.size() || at(bytes, i) != 0xE7)
            continue;
        // The timestamp's size uses a one-byte size with its marker bit removed: 0x82 gives 2
        // bytes, which are read big-endian.
        const std::size_t size = at(bytes, i + 1) & 0x7F;
        std::uint64_t time = 0;
        for (std::size_t k = 0; k < size && i + 2 + k < bytes.size(); ++k)
            time = time << 8 | at(bytes, i + 2 + k);
        times.push_back(time);
    }
    return times;
}

namespace {

// The PES headers with times of an MPEG transport stream: where their times are, and whether they
// carry pictures or sound.
struct PesHeader {
    // The offset of the PES start code; its times begin 9 bytes later.
    std::size_t at;
    bool video;
};

std::vector<PesHeader> pesHeaders(const std::string& bytes) {
    constexpr std::size_t packetSize = 188;
    std::vector<PesHeader> headers;
    for (std::size_t p = 0; p + packetSize <= bytes.size(); p += packetSize) {
        // Skips packets without the 0x47 sync byte or without the payload-start flag.
        if (at(bytes, p) != 0x47 || !(at(bytes, p + 1) & 0x40))
            continue;
        std::size_t i = p + 4;
        // When an adaptation field is present, its length byte and its contents are skipped.
        if (at(bytes, p + 3) & 0x20)
            i += 1 + at(bytes, p + 4);
        // A video or sound PES header with its times: start code, the stream's ID, the flags saying
        // which times follow, and the times.
        if (i + 19 > p + packetSize || at(bytes, i) != 0 || at(bytes, i + 1) != 0 || at(bytes, i + 2) != 1 ||
            !(at(bytes, i + 7) & 0x80))
            continue;
        // Stream IDs 0xE0–0xEF are pictures and 0xC0–0xDF are sound; other streams are left out.
        const bool video = (at(bytes, i + 3) & 0xF0) == 0xE0;
        if (video || (at(bytes, i + 3) & 0xE0) == 0xC0)
            headers.push_back({i, video});
    }
    return headers;
}

void shiftPesTimes(std::string& bytes, std::size_t header, std::int64_t shift) {
    constexpr std::int64_t clockRound = std::int64_t(1) << 33;
    // The 0x40 flag means a decoding time follows the presentation time, 5 bytes further on.
    const int times = at(bytes, header + 7) & 0x40 ? 2 : 1;
    for (int t = 0; t < times; ++t) {
        const std::size_t field = header + 9 + 5 * std::size_t(t);
        // The % operator keeps the sign, so a negative result is wrapped by adding 2^33: time 100
        // shifted by −1 s (−90000) becomes 8589844692.
        const auto moved = (std::int64_t(readPesTime(bytes, field)) + shift) % clockRound;
        writePesTime(bytes, field, std::uint64_t(moved < 0 ? moved + clockRound : moved));
    }
}

// Moves the times of the `index`th packet of the pictures or of the
// sound by `seconds`, and with `lasting` those of every packet after it too.
bool shiftTransportStreamPackets(const std::filesystem::path& file, bool video, int index, double seconds,
                                 bool lasting) {
    std::string bytes = fileBytes(file);
    const std::vector<PesHeader> headers = pesHeaders(bytes);
    std::vector<std::size_t> ofKind;
    for (std::size_t h = 0; h < headers.size(); ++h)
        if (headers[h].video == video)
            ofKind.push_back(h);
    // A negative index counts from the end: −1 among 5 packets selects position 4.
    const auto position = index < 0 ? std::int64_t(ofKind.size()) + index : std::int64_t(index);
    if (position < 0 || std::size_t(position) >= ofKind.size())
        return false;
    // Seconds become 90 kHz ticks: 0.5 s gives 45000.
    const auto shift = std::int64_t(std::llround(seconds * 90000));
    const std::size_t first = ofKind[std::size_t(position)];
    // With `lasting`, every later header of either kind is shifted too; otherwise only the chosen
    // one.
    for (std::size_t h = first; h < (lasting ? headers.size() : first + 1); ++h)
        shiftPesTimes(bytes, headers[h].at, shift);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

} // namespace

bool shiftTransportStreamPicture(const std::filesystem::path& file, int index, double seconds) {
    return shiftTransportStreamPackets(file, true, index, seconds, false);
}

bool shiftTransportStreamSound(const std::filesystem::path& file, int index, double seconds) {
    return shiftTransportStreamPackets(file, false, index, seconds, false);
}

bool shiftTransportStreamFrom(const std::filesystem::path& file, int index, double seconds) {
    return shiftTransportStreamPackets(file, true, index, seconds, true);
}

std::string transportStreamFromPicture(const std::filesystem::path& file, int index) {
    const std::string bytes = fileBytes(file);
    int seen = 0;
    for (const PesHeader& header : pesHeaders(bytes))
        if (header.video && seen++ == index)
            return bytes.substr(header.at / 188 * 188);
    return {};
}

} // namespace tandrel
