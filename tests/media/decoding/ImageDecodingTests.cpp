// Stills as media: large ones up to the renderer's largest texture side decode (Qt's default
// allocation limit would refuse anything past about 33 megapixels), larger ones are refused.
#include "media/decoding/ImageDecoding.h"
#include "support/TemporaryFolder.h"

#include <QColor>
#include <QImage>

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

} // namespace
} // namespace tandrel
