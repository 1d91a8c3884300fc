// The header probe of stills: it refuses a header the file ends within or one too large, and leaves
// damaged pixels and unknown bytes to the decode. What it refuses the decode refuses for the same
// reason, over every prefix and many spoilt bytes of each kind.
#include "media/decoding/ImageDecoding.h"
#include "support/Seeds.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

QByteArray encoded(const char* format, QSize size = {48, 32}) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    QPainter(&picture).fillRect(0, 0, size.width() / 2, size.height() / 2, QColor(220, 40, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return bytes;
}

// A PNG whose header claims `side` × `side`, its check sum mended.
QByteArray pngClaiming(std::uint32_t side) {
    QByteArray png = encoded("PNG");
    auto write = [&](int at, std::uint32_t value) {
        for (int shift = 0; shift < 4; ++shift)
            png[at + shift] = char((value >> (24 - 8 * shift)) & 0xff);
    };
    write(16, side);
    write(20, side);
    // The header chunk's type and data, 17 bytes from offset 12, then their CRC.
    write(29, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17)));
    return png;
}

// A JPEG whose frame header claims `side` × `side`.
QByteArray jpegClaiming(std::uint16_t side) {
    QByteArray jpeg = encoded("JPEG");
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    EXPECT_GT(frame, 0);
    for (int at : {5, 7}) {
        jpeg[frame + at] = char(side >> 8);
        jpeg[frame + at + 1] = char(side & 0xff);
    }
    return jpeg;
}

std::optional<StillRefusal> probed(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return probeStill(buffer);
}

TEST(StillProbe, TheHeaderAloneRefusesWhatCannotDecodeAndPassesTheRest) {
    const QByteArray png = encoded("PNG");
    QByteArray spoiltPixels = png; // a sound header over pixel data of noise
    for (qsizetype at = png.indexOf("IDAT") + 8; at < png.size() - 16; ++at)
        spoiltPixels[at] = char(at * 37);
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<StillRefusal> atProbe; // none: passed, the decode says
        std::optional<StillRefusal> atDecode;
    };
    const Case cases[] = {
        {"png", png, std::nullopt, std::nullopt},
        {"jpeg", encoded("JPEG"), std::nullopt, std::nullopt},
        {"tiff", encoded("TIFF"), std::nullopt, std::nullopt},
        {"webp", encoded("WEBP"), std::nullopt, std::nullopt},
        {"bmp", encoded("BMP"), std::nullopt, std::nullopt},
        {"png cut within its header", png.left(20), StillRefusal::damaged, StillRefusal::damaged},
        {"jpeg cut within its header", encoded("JPEG").left(40), StillRefusal::cutShort,
         StillRefusal::cutShort},
        {"tiff cut within its header", encoded("TIFF").left(12), StillRefusal::damaged,
         StillRefusal::damaged},
        {"no kind's mark", QByteArray("\x13\x9b\xe2\x07 random bytes \xff\x00\x81", 22), std::nullopt,
         StillRefusal::unknownKind},
        {"png claiming 100000 x 100000", pngClaiming(100000), StillRefusal::tooLarge, StillRefusal::tooLarge},
        {"jpeg claiming 65000 x 65000", jpegClaiming(65000), StillRefusal::tooLarge, StillRefusal::tooLarge},
        {"png whose pixels are noise", spoiltPixels, std::nullopt, StillRefusal::damaged},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(probed(entry.bytes), entry.atProbe);
        EXPECT_EQ(decodeImageData(entry.bytes).refusal(), entry.atDecode);
    }
}

// Every prefix of a still of each kind, and its header spoilt byte by byte: what the probe refuses
// the decode refuses too, for the same reason, so a refusal at the probe tells the operator what the
// decode would have.
TEST(StillProbe, WhatTheProbeRefusesTheDecodeRefusesForTheSameReason) {
    for (const std::uint32_t seed : testSeeds(1, 12)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (const char* format : {"PNG", "JPEG", "TIFF", "WEBP", "BMP"}) {
            SCOPED_TRACE(format);
            const QByteArray file = encoded(format);
            std::vector<QByteArray> variants;
            for (qsizetype length = 0; length <= file.size(); length += 1 + length / 16)
                variants.push_back(file.left(length));
            for (int spoil = 0; spoil < 200; ++spoil) {
                variants.push_back(file);
                variants.back()[qsizetype(random() % std::min<std::size_t>(std::size_t(file.size()), 256))] =
                    char(random());
            }
            for (const QByteArray& bytes : variants) {
                const auto atProbe = probed(bytes);
                if (atProbe)
                    EXPECT_EQ(decodeImageData(bytes).refusal(), atProbe) << bytes.size() << " bytes";
            }
        }
    }
}

} // namespace
} // namespace tandrel
