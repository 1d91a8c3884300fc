#pragma once
// A still of one colour as PNG bytes, however large, written a row at a time without holding its
// pixels: a picture whose decode takes long for its size on disk (16000 × 16000 in under 1 MB).
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tandrel::testing {

inline std::string hugePngPicture(std::uint8_t red, std::uint8_t green, std::uint8_t blue, int width,
                                  int height) {
    auto bigEndian = [](std::string& out, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char((value >> shift) & 0xff));
    };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& data) {
        bigEndian(png, std::uint32_t(data.size()));
        std::string typed = std::string(type, 4) + data;
        png += typed;
        bigEndian(png,
                  std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    std::string header;
    bigEndian(header, std::uint32_t(width));
    bigEndian(header, std::uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", header);

    std::vector<std::uint8_t> row(1 + std::size_t(width) * 3);
    row[0] = 0; // no filter
    for (int x = 0; x < width; ++x) {
        row[1 + std::size_t(x) * 3] = red;
        row[2 + std::size_t(x) * 3] = green;
        row[3 + std::size_t(x) * 3] = blue;
    }
    // Every row is the same: a run of rows deflated on its own (raw deflate, ending on a byte
    // boundary without a last block) gives bytes that stand for each further run as well, so the
    // picture is compressed once per run instead of row by row, which took seconds of processor time.
    auto deflated = [&](int rows, int flush) {
        z_stream stream{};
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out;
        std::vector<std::uint8_t> buffer(1 << 16);
        for (int y = 0; y <= rows; ++y) {
            stream.next_in = y < rows ? row.data() : nullptr;
            stream.avail_in = y < rows ? uInt(row.size()) : 0;
            const int now = y < rows ? Z_NO_FLUSH : flush;
            do {
                stream.next_out = buffer.data();
                stream.avail_out = uInt(buffer.size());
                deflate(&stream, now);
                out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        return out;
    };
    constexpr int rowsPerRun = 64;
    const std::string run = deflated(std::min(rowsPerRun, height), Z_FULL_FLUSH);
    std::string compressed("\x78\xda", 2); // deflate, 32 KB window, best compression
    for (int y = 0; y + rowsPerRun <= height; y += rowsPerRun)
        compressed += run;
    compressed += deflated(height % rowsPerRun, Z_FINISH);
    const uLong rowSum = adler32(1, row.data(), uInt(row.size()));
    uLong sum = 1;
    for (int y = 0; y < height; ++y)
        sum = adler32_combine(sum, rowSum, z_off_t(row.size()));
    bigEndian(compressed, std::uint32_t(sum));
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

} // namespace tandrel::testing
