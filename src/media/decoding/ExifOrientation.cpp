#include "media/decoding/ExifOrientation.h"

#include <QIODevice>
#include <QTransform>

#include <cstdint>
#include <optional>

namespace tandrel {

namespace {

// A chunk larger than this holds no orientation worth reading (EXIF fits in 64 KiB in JPEG).
constexpr qint64 largestExifChunk = 1 << 20;

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

std::uint32_t littleEndian32(const QByteArray& bytes, qsizetype at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The orientation tag of the first directory of TIFF-structured EXIF data (after an optional
// "Exif\0\0" prefix, which some writers keep); 1 without one.
int tiffOrientation(QByteArray exif) {
    if (exif.startsWith(QByteArray("Exif\0\0", 6)))
        exif.remove(0, 6);
    if (exif.size() < 8 || (!exif.startsWith("II") && !exif.startsWith("MM")))
        return 1;
    const bool little = exif.startsWith("II");
    auto read16 = [&](qsizetype at) {
        const auto first = std::uint8_t(exif[at]), second = std::uint8_t(exif[at + 1]);
        return little ? std::uint16_t(first | second << 8) : std::uint16_t(first << 8 | second);
    };
    auto read32 = [&](qsizetype at) { return little ? littleEndian32(exif, at) : bigEndian32(exif, at); };
    const std::uint32_t directory = read32(4);
    if (directory > std::uint32_t(exif.size()) - 2)
        return 1;
    const int entries = read16(directory);
    for (int index = 0; index < entries; ++index) {
        const qsizetype entry = qsizetype(directory) + 2 + qsizetype(index) * 12;
        if (entry + 12 > exif.size())
            return 1;
        // A SHORT sits in the first two bytes of the value field.
        if (read16(entry) == 0x0112 && read16(entry + 2) == 3) {
            const int orientation = read16(entry + 8);
            return orientation >= 1 && orientation <= 8 ? orientation : 1;
        }
    }
    return 1;
}

// The data of the first chunk of `type` in a sequence of chunks from the device's position on,
// each a header of `headerBytes` (its length at `lengthAt`, its type at `typeAt`) followed by its
// data and `trailerBytes` (PNG's CRC; RIFF pads to even lengths instead).
std::optional<QByteArray> chunkData(QIODevice& device, const QByteArray& type, bool bigEndianLength,
                                    int lengthAt, int typeAt, int trailerBytes, bool padToEven) {
    for (;;) {
        const QByteArray header = device.read(8);
        if (header.size() < 8)
            return std::nullopt;
        const std::uint32_t length =
            bigEndianLength ? bigEndian32(header, lengthAt) : littleEndian32(header, lengthAt);
        const qint64 skipped = qint64(length) + trailerBytes + (padToEven ? length % 2 : 0);
        if (header.mid(typeAt, 4) == type)
            return length <= largestExifChunk ? std::optional(device.read(length)) : std::nullopt;
        if (header.mid(typeAt, 4) == "IEND" || !device.seek(device.pos() + skipped))
            return std::nullopt;
    }
}

} // namespace

int containerExifOrientation(QIODevice& device) {
    if (!device.seek(0))
        return 1;
    const QByteArray signature = device.read(12);
    std::optional<QByteArray> exif;
    if (signature.startsWith("\x89PNG\r\n\x1a\n")) {
        device.seek(8);
        exif = chunkData(device, "eXIf", true, 0, 4, 4, false);
    } else if (signature.startsWith("RIFF") && signature.mid(8, 4) == "WEBP") {
        exif = chunkData(device, "EXIF", false, 4, 0, 0, true);
    }
    return exif ? tiffOrientation(*exif) : 1;
}

QImage orientedImage(QImage image, int orientation) {
    // Mirrored (2, 7) or flipped (4, 5) first, then turned a quarter clockwise (5, 6, 7), a half
    // (3) or three quarters (8).
    if (orientation == 2 || orientation == 7)
        image = std::move(image).mirrored(true, false);
    else if (orientation == 4 || orientation == 5)
        image = std::move(image).mirrored(false, true);
    const int quarters = orientation >= 5 && orientation <= 7 ? 1
                         : orientation == 8                   ? 3
                         : orientation == 3                   ? 2
                                                              : 0;
    if (quarters != 0)
        image = image.transformed(QTransform().rotate(90.0 * quarters));
    return image;
}

} // namespace tandrel
