#pragma once
// A still of one colour as PNG bytes, however large, written a row at a time without holding its
// pixels: a picture whose decode takes long for its size on disk (16000 × 16000 in under 1 MB).
#include <zlib.h>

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
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string compressed;
    std::vector<std::uint8_t> out(1 << 16);
    for (int y = 0; y < height; ++y) {
        stream.next_in = row.data();
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

} // namespace tandrel::testing
