// Stills as media: every kind that plays as a still, and the further kinds an image layer takes,
// passes its header probe and decodes as the ffmpeg program decodes it (or, where ffmpeg reads no
// such file, as it decodes the picture the still was made from), a huge one's probe reading its
// header only; large ones up to the renderer's largest texture side decode (Qt's default allocation
// limit would refuse anything past about 33 megapixels), larger ones are refused. A still's thumbnail shows
// what its full decode shows, whatever its pixel format. A still's EXIF orientation turns it in every
// container that carries one. A decode abandoned while it runs stops reading and answers none.
#include "media/StillImageKinds.h"
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ExifOrientation.h"
#include "media/decoding/ImageDecoding.h"
#include "media/decoding/JpegScanData.h"
#include "support/CaseNames.h"
#include "support/DetailedJpeg.h"
#include "support/Eventually.h"
#include "support/ExifPictures.h"
#include "support/FFmpegPictureDifference.h"
#include "support/HugePng.h"
#include "support/PatternStills.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tandrel {
namespace {

std::filesystem::path savedImage(const TemporaryFolder& folder, int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    std::filesystem::path file = folder.path() / "still.png";
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    return file;
}

TEST(ImageDecoding, AnEightKStillDecodesWhole) {
    TemporaryFolder folder;
    auto image = decodeImageFile(savedImage(folder, 8192, 4608, QColor(200, 40, 10)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(8192, 4608));
    EXPECT_EQ(image->pixelColor(8191, 4607), QColor(200, 40, 10));
}

TEST(ImageDecoding, StillsPastTheLargestSideAreRefused) {
    TemporaryFolder folder;
    EXPECT_TRUE(decodeImageFile(savedImage(folder, 16384, 2, Qt::white)));
    std::filesystem::remove(folder.path() / "still.png");
    EXPECT_FALSE(decodeImageFile(savedImage(folder, 16385, 2, Qt::white)));
}

// The bytes of a still, counting those the decode took; the decode is abandoned once it has taken
// a tenth of them.
class AbandoningBuffer final : public QBuffer {
public:
    AbandoningBuffer(const QByteArray& bytes, std::atomic<bool>* abandoned) : abandoned_(abandoned) {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    qint64 taken = 0;

protected:
    qint64 readData(char* data, qint64 maximum) override {
        const qint64 read = QBuffer::readData(data, maximum);
        taken += std::max<qint64>(read, 0);
        if (abandoned_ && taken * 10 >= size())
            *abandoned_ = true;
        return read;
    }

private:
    std::atomic<bool>* abandoned_;
};

// Abandoned while it runs, a very large still's decode stops reading its bytes and answers none.
TEST(ImageDecoding, ADecodeAbandonedWhileItRunsStopsReadingAndAnswersNone) {
    const QByteArray png = QByteArray::fromStdString(testing::hugePngPicture(30, 160, 60, 16000, 16000));
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "kept");
        std::atomic<bool> abandoned{false};
        AbandoningBuffer bytes(png, abandon ? &abandoned : nullptr);
        const auto decoded = decodeStill(bytes, {.abandoned = &abandoned});
        EXPECT_EQ(bool(decoded), !abandon);
        if (decoded)
            EXPECT_EQ(decoded->pixelColor(15999, 15999), QColor(30, 160, 60));
        else
            EXPECT_EQ(decoded.refusal(), StillRefusal::abandoned);
        if (abandon)
            EXPECT_LT(bytes.taken, png.size() / 2) << "read on after it was abandoned";
    }
}

// 16000 × 16000 pixels in under a megabyte: the header probe reads the header, not the pixels.
TEST(ImageDecoding, AHugePictureIsProbedFromItsFirstBytes) {
    const QByteArray png = QByteArray::fromStdString(testing::hugePngPicture(30, 160, 60, 16000, 16000));
    AbandoningBuffer bytes(png, nullptr);
    EXPECT_EQ(probeStill(bytes), std::nullopt);
    EXPECT_LT(bytes.taken, 64 << 10) << "of " << png.size();
}

// A still of each kind, each kind an instance of its own (one that fails does not hide the others),
// and the kinds shared out between test entries: each still is made and compared with ffmpeg.
class StillKindDecoding : public ::testing::TestWithParam<std::string_view> {};

TEST_P(StillKindDecoding, EveryStillKindDecodesAsFFmpegDoes) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the stills";
    TemporaryFolder folder;
    const auto still = patternStill(folder, std::string(GetParam()));
    ASSERT_TRUE(still) << "no still of this kind to decode";
    EXPECT_EQ(probeStillFile(still->file), std::nullopt) << "its header refused a still that decodes";
    const auto decoded = decodeImageFile(still->file);
    ASSERT_TRUE(decoded) << "the still decode does not read it";
    EXPECT_EQ(decoded->format(), renderedImageFormat);
    const auto difference = testing::differenceFromFFmpeg(*decoded, still->reference);
    ASSERT_TRUE(difference) << "decoded " << decoded->width() << " x " << decoded->height();
    EXPECT_LE(difference->mean, still->meanDifference + 0.5) << "largest difference " << difference->largest;
    if (still->meanDifference == 0)
        EXPECT_LE(difference->largest, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StillKindDecoding, ::testing::ValuesIn(stillImageExtensions),
                         [](const auto& info) { return caseName(info.param); });
INSTANTIATE_TEST_SUITE_P(FurtherKinds, StillKindDecoding, ::testing::ValuesIn(furtherPatternStillKinds),
                         [](const auto& info) { return caseName(info.param); });

TEST(ImageDecoding, ADrawingLargerThanTheLargestSideIsRenderedToFitIt) {
    const QByteArray drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40000" height="200">)"
                               R"(<rect width="20000" height="200" fill="#d02020"/>)"
                               R"(<rect x="20000" width="20000" height="200" fill="#2020d0"/></svg>)";
    const auto decoded = decodeImageData(drawing);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(16384, 82));
    EXPECT_EQ(decoded->pixelColor(100, 40), QColor(0xd0, 0x20, 0x20));
    EXPECT_EQ(decoded->pixelColor(16284, 40), QColor(0x20, 0x20, 0xd0));
}

TEST(ImageDecoding, AJpegCutShortIsRefusedAndOneWithBytesAfterItsEndIsNot) {
    const QImage picture = testing::detailedPicture(640, 360);
    TemporaryFolder folder;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QByteArray whole = testing::jpegBytes(picture, progressive);
        ASSERT_FALSE(whole.isEmpty());
        EXPECT_FALSE(decodeImageData(whole.left(whole.size() / 2)));
        const auto cut = folder.path() / "cut.jpg";
        QFile file(QString::fromStdString(cut.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(whole.size() * 3 / 4));
        file.close();
        EXPECT_FALSE(decodeImageFile(cut));
        EXPECT_FALSE(imageFileThumbnail(cut, 16));
        // What a camera appends after the picture's end (a motion clip: a megabyte without a marker).
        const auto decoded = decodeImageData(whole + QByteArray(1 << 20, 'x'));
        ASSERT_TRUE(decoded);
        EXPECT_GT(decoded->pixelColor(320, 350).red(), 120) << "its lower part is there";
    }
}

TEST(ImageDecoding, TheExifOrientationTurnsTheStillInEveryContainerThatCarriesIt) {
    // Four quarters of flat colours, 40 x 20 as stored.
    QImage stored(40, 20, QImage::Format_RGB32);
    const QColor topLeft(220, 30, 30), topRight(30, 200, 30), bottomLeft(30, 30, 220),
        bottomRight(230, 230, 40);
    QPainter painter(&stored);
    painter.fillRect(0, 0, 20, 10, topLeft);
    painter.fillRect(20, 0, 20, 10, topRight);
    painter.fillRect(0, 10, 20, 10, bottomLeft);
    painter.fillRect(20, 10, 20, 10, bottomRight);
    painter.end();
    enum Corner { tl, tr, bl, br };
    // Where the stored top-left and top-right corners show under each orientation.
    const std::array<std::pair<Corner, Corner>, 9> shownAt = {
        {{tl, tr}, {tl, tr}, {tr, tl}, {br, bl}, {bl, br}, {tl, bl}, {tr, br}, {br, tr}, {bl, tl}}};
    using Encode = QByteArray (*)(const QImage&, std::uint16_t);
    const std::pair<const char*, Encode> containers[] = {{"JPEG", testing::jpegWithOrientation},
                                                         {"PNG", testing::pngWithOrientation},
                                                         {"WebP", testing::webpWithOrientation}};
    for (const auto& [container, encode] : containers)
        for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(container) + " orientation " + std::to_string(orientation));
            const auto decoded = decodeImageData(encode(stored, orientation));
            ASSERT_TRUE(decoded);
            const bool turned = orientation >= 5;
            ASSERT_EQ(decoded->size(), turned ? QSize(20, 40) : QSize(40, 20));
            auto colourAt = [&](Corner corner) {
                const int x = corner == tl || corner == bl ? 2 : decoded->width() - 3;
                const int y = corner == tl || corner == tr ? 2 : decoded->height() - 3;
                return decoded->pixelColor(x, y);
            };
            auto near = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                           std::abs(a.blue() - b.blue()) <
                       60;
            };
            EXPECT_TRUE(near(colourAt(shownAt[orientation].first), topLeft));
            EXPECT_TRUE(near(colourAt(shownAt[orientation].second), topRight));
        }
}

// The readers of what Qt leaves unread (EXIF chunks, a JPEG's segments) stay within every prefix
// of a file and every change of one of its bytes.
TEST(ImageDecoding, HeadersCutOrSpoiltAnywhereAreReadWithinTheirBytes) {
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 200));
    const QByteArray files[] = {testing::pngWithOrientation(picture, 6),
                                testing::webpWithOrientation(picture, 6),
                                testing::jpegWithOrientation(picture, 6)};
    for (const QByteArray& file : files) {
        std::vector<QByteArray> variants;
        for (qsizetype length = 0; length <= file.size(); ++length)
            variants.push_back(file.left(length));
        for (qsizetype at = 0; at < std::min<qsizetype>(file.size(), 200); ++at)
            for (const char value : {'\0', '\xFF', '\x7F'}) {
                variants.push_back(file);
                variants.back()[at] = value;
            }
        for (QByteArray& bytes : variants) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            const int orientation = containerExifOrientation(buffer);
            EXPECT_TRUE(orientation >= 1 && orientation <= 8) << orientation;
            jpegScanDataEndsEarly(buffer);
        }
    }
}

// Two halves, green over red, in `format`: an indexed format gets a palette of `colours` entries,
// which the PNG writer stores in the fewest bits that hold them.
QImage twoHalves(QImage::Format format, int colours, QSize size) {
    QImage image(size, format);
    const int half = size.height() / 2;
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        QList<QRgb> palette(colours, qRgb(0, 0, 0));
        palette[0] = qRgb(0, 160, 0);
        palette[1] = qRgb(200, 0, 0);
        image.setColorTable(palette);
        image.fill(0);
        // Index 1 in every pixel of the lower half: each bit of a 1-bit row, each byte of an 8-bit one.
        const int one = format == QImage::Format_Mono ? 0xFF : 1;
        for (int y = half; y < size.height(); ++y)
            std::memset(image.scanLine(y), one, std::size_t(image.bytesPerLine()));
        return image;
    }
    const bool grey = format == QImage::Format_Grayscale8;
    image.fill(grey ? QColor(60, 60, 60) : QColor(0, 160, 0));
    QPainter(&image).fillRect(0, half, size.width(), size.height() - half,
                              grey ? QColor(220, 220, 220) : QColor(200, 0, 0));
    return image;
}

TEST(ImageDecoding, AThumbnailShowsWhatTheFullDecodeShowsInEveryFormat) {
    TemporaryFolder folder;
    struct Case {
        const char* what;
        QImage::Format format;
        int colours;
        const char* type;
        QSize size;
    };
    const Case cases[] = {
        {"1-bit palette", QImage::Format_Mono, 2, "PNG", {600, 400}},
        {"1-bit palette, 4K", QImage::Format_Mono, 2, "PNG", {3840, 2160}},
        {"2-bit palette", QImage::Format_Indexed8, 4, "PNG", {600, 400}},
        {"4-bit palette", QImage::Format_Indexed8, 16, "PNG", {600, 400}},
        {"8-bit palette", QImage::Format_Indexed8, 256, "PNG", {600, 400}},
        {"grey", QImage::Format_Grayscale8, 0, "PNG", {600, 400}},
        {"RGB", QImage::Format_RGB32, 0, "PNG", {600, 400}},
        {"RGB with alpha", QImage::Format_ARGB32, 0, "PNG", {600, 400}},
        {"JPEG", QImage::Format_RGB32, 0, "JPG", {1200, 800}},
    };
    std::vector<std::pair<std::string, std::filesystem::path>> stills;
    for (const auto& c : cases) {
        const auto file = folder.path() / (std::to_string(stills.size()) + "." + c.type);
        ASSERT_TRUE(
            twoHalves(c.format, c.colours, c.size).save(QString::fromStdString(file.string()), c.type));
        stills.emplace_back(c.what, file);
    }
    if (haveFFmpeg()) {
        const auto gif = folder.path() / "halves.gif";
        ASSERT_TRUE(makeVideo(gif, "color=c=0x00A000:s=600x200,pad=600:400:0:0:0xC80000",
                              "-c:v gif -pix_fmt pal8 -frames:v 1"));
        stills.emplace_back("GIF", gif);
        // Kinds no Qt reader takes, read through FFmpeg.
        for (const char* kind : {"jp2", "exr"}) {
            const auto file = folder.path() / (std::string("halves.") + kind);
            ASSERT_TRUE(makeVideo(file, "color=c=0x00A000:s=600x200,pad=600:400:0:0:0xC80000",
                                  std::string(kind) == "exr" ? "-c:v exr -pix_fmt gbrpf32le -frames:v 1"
                                                             : "-c:v libopenjpeg -frames:v 1"));
            stills.emplace_back(kind, file);
        }
    }
    for (const auto& [what, file] : stills) {
        SCOPED_TRACE(what);
        const auto whole = decodeImageFile(file);
        const auto thumbnail = imageFileThumbnail(file, 200);
        ASSERT_TRUE(whole && thumbnail);
        EXPECT_EQ(thumbnail->size(), sizeFitting(whole->size(), 200));
        const QImage expected =
            whole->scaled(thumbnail->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The middle of each half, away from the edge between them.
        for (const QPoint at : {QPoint(thumbnail->width() / 2, thumbnail->height() / 4),
                                QPoint(thumbnail->width() / 2, thumbnail->height() * 3 / 4)}) {
            const QColor seen = thumbnail->pixelColor(at), wanted = expected.pixelColor(at);
            EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                          std::abs(seen.blue() - wanted.blue()),
                      24)
                << "at " << at.x() << "," << at.y() << ": " << seen.name().toStdString() << " for "
                << wanted.name().toStdString();
        }
    }
}

} // namespace
} // namespace tandrel
