#pragma once
// Pictures that carry an EXIF orientation tag, in each container that has a place for one: a JPEG's
// APP1 segment, a PNG's eXIf chunk, a WebP's EXIF chunk (in its extended layout). Header only: its
// users link Qt Gui, the support library does not.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace tandrel::testing {

// TIFF-structured EXIF data holding only the orientation tag.
inline QByteArray exifWithOrientation(std::uint16_t orientation) {
    const char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, // big-endian header, IFD at 8
                         0,    1,                       // one entry
                         0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<char>(orientation),
                         0,    0,           // Orientation
                         0,    0,    0, 0}; // no next IFD
    return QByteArray(tiff, sizeof tiff);
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray bigEndian32(std::uint32_t value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

inline QByteArray littleEndian32(std::uint32_t value) {
    const char bytes[] = {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    return QByteArray(bytes, 4);
}

inline std::uint32_t pngCrc(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// An EXIF segment right after the start-of-image marker.
inline QByteArray jpegWithOrientation(const QImage& image, std::uint16_t orientation) {
    const QByteArray jpeg = encoded(image, "JPEG", 95);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + exifWithOrientation(orientation);
    QByteArray segment("\xFF\xE1", 2);
    const int length = exif.size() + 2;
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// An eXIf chunk right after the header chunk (8 bytes of signature, 25 of IHDR).
inline QByteArray pngWithOrientation(const QImage& image, std::uint16_t orientation) {
    const QByteArray png = encoded(image, "PNG");
    const QByteArray body = QByteArray("eXIf") + exifWithOrientation(orientation);
    const QByteArray chunk = bigEndian32(std::uint32_t(body.size() - 4)) + body + bigEndian32(pngCrc(body));
    return png.left(33) + chunk + png.mid(33);
}

// A lossless WebP turned into the extended layout: a VP8X chunk that announces EXIF, the picture's
// chunk, then the EXIF chunk.
inline QByteArray webpWithOrientation(const QImage& image, std::uint16_t orientation) {
    const QByteArray webp = encoded(image, "WEBP", 100);
    const QByteArray picture = webp.mid(12);
    QByteArray vp8x = QByteArray("VP8X") + littleEndian32(10);
    vp8x.append(char(0x08)).append(3, '\0'); // EXIF present
    vp8x.append(littleEndian32(std::uint32_t(image.width() - 1)).left(3));
    vp8x.append(littleEndian32(std::uint32_t(image.height() - 1)).left(3));
    QByteArray exif = QByteArray("EXIF") +
                      littleEndian32(std::uint32_t(exifWithOrientation(orientation).size())) +
                      exifWithOrientation(orientation);
    if (exif.size() % 2)
        exif.append('\0');
    const QByteArray chunks = vp8x + picture + exif;
    return QByteArray("RIFF") + littleEndian32(std::uint32_t(chunks.size() + 4)) + "WEBP" + chunks;
}

} // namespace tandrel::testing
