// Stills as media: every kind that plays as a still decodes as the ffmpeg program decodes it (or,
// where ffmpeg reads no such file, as it decodes the picture the still was made from);
// large ones up to the renderer's largest texture side decode (Qt's default allocation limit would
// refuse anything past about 33 megapixels), larger ones are refused. A still's thumbnail shows
// what its full decode shows, whatever its pixel format. A decode abandoned while it runs answers none.
#include "media/StillImageKinds.h"
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/ImageDecoding.h"
#include "support/Eventually.h"
#include "support/HugePng.h"
#include "support/PatternStills.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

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

// Abandoned once it has started (its memory is reserved), a very large still's decode answers none.
TEST(ImageDecoding, ADecodeAbandonedWhileItRunsAnswersNone) {
    const QByteArray png = QByteArray::fromStdString(testing::hugePngPicture(30, 160, 60, 16000, 16000));
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandoned" : "kept");
        std::atomic<bool> abandoned{false};
        std::thread decoding;
        std::optional<QImage> decoded;
        decoding = std::thread([&] { decoded = decodeImageData(png, &abandoned); });
        if (abandon) {
            ASSERT_TRUE(eventually([] { return DecodeMemory::stills().reserved() > 0; }));
            abandoned = true;
        }
        decoding.join();
        EXPECT_EQ(bool(decoded), !abandon);
        if (decoded)
            EXPECT_EQ(decoded->pixelColor(15999, 15999), QColor(30, 160, 60));
    }
}

TEST(ImageDecoding, EveryStillKindDecodesAsFFmpegDoes) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the stills";
    TemporaryFolder folder;
    // Each kind on its own: one that fails does not hide the others.
    auto decodesAsFFmpegDoes = [&](const std::string& kind) {
        SCOPED_TRACE(kind);
        const auto still = patternStill(folder, kind);
        ASSERT_TRUE(still) << "no still of this kind to decode";
        const auto decoded = decodeImageFile(still->file);
        ASSERT_TRUE(decoded) << "the still decode does not read it";
        EXPECT_EQ(decoded->format(), renderedImageFormat);
        const QImage ours = decoded->convertToFormat(QImage::Format_RGBA8888);
        const std::string reference = ffmpegPicture(still->reference);
        ASSERT_EQ(reference.size(), std::size_t(ours.width()) * std::size_t(ours.height()) * 4)
            << "decoded " << ours.width() << " x " << ours.height();
        long long difference = 0;
        int largest = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width() * 4; ++x) {
                const int seen = ours.constScanLine(y)[x];
                const int wanted = std::uint8_t(reference[std::size_t(y * ours.width() * 4 + x)]);
                difference += std::abs(seen - wanted);
                largest = std::max(largest, std::abs(seen - wanted));
            }
        const double mean = double(difference) / double(reference.size());
        EXPECT_LE(mean, still->meanDifference + 0.5) << "largest difference " << largest;
        if (still->meanDifference == 0)
            EXPECT_LE(largest, 1);
    };
    for (const std::string_view kind : stillImageExtensions)
        decodesAsFFmpegDoes(std::string(kind));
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
