// Pictures made of decoded images: every layer, row and preview showing one image shares its
// pixels while one of them shows it, and an image changed or shown again later gets its own. A
// decoded still, already in the renderer's layout, is read where it lies: a copy of a huge one
// would hold it twice.
#include "engine/image/ImageNode.h"
#include "engine/image/PixelBuffer.h"
#include "engine/playback/QImageRecipe.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

const PixelBuffer* pixelsOf(const std::optional<ImageRecipe>& recipe) {
    return recipe ? recipe->node().pixels.get() : nullptr;
}

TEST(QImageRecipeTest, PicturesOfOneImageShareItsPixelsWhileOneIsAlive) {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    auto first = imageRecipe(image);
    ASSERT_TRUE(pixelsOf(first));
    const QImage sameImage = image; // another handle on the same pixels, as the cache hands out
    auto second = imageRecipe(sameImage);
    EXPECT_EQ(pixelsOf(second), pixelsOf(first));
    const auto* pixels = static_cast<const std::uint8_t*>(pixelsOf(second)->data());
    EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2], pixels[3]}),
              (std::vector<int>{200, 30, 40, 255}));

    QImage changed = image;
    changed.setPixelColor(0, 0, Qt::white);
    auto third = imageRecipe(changed);
    EXPECT_NE(pixelsOf(third), pixelsOf(first));
    EXPECT_EQ(static_cast<const std::uint8_t*>(pixelsOf(third)->data())[0], 255);

    const std::uint64_t identity = pixelsOf(first)->identity();
    first.reset();
    second.reset();
    auto again = imageRecipe(image);
    EXPECT_NE(pixelsOf(again)->identity(), identity) << "pixels outlived every picture of them";
}

TEST(QImageRecipeTest, AnImageInTheRenderersLayoutIsReadWhereItLies) {
    QImage image(64, 36, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(10, 200, 30));
    const uchar* decoded = image.constBits();
    auto picture = imageRecipe(image);
    ASSERT_TRUE(pixelsOf(picture));
    EXPECT_EQ(pixelsOf(picture)->data(), decoded) << "the picture was copied";
    image = QImage(); // the cache let go of it: the picture keeps its pixels
    EXPECT_EQ(static_cast<const std::uint8_t*>(pixelsOf(picture)->data())[1], 200);

    // Rows with room after them (an image over memory laid out elsewhere) are packed.
    std::vector<uchar> rows(2 * 16, 0);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x)
            rows[std::size_t(row * 16 + x * 4 + 1)] = uchar(100 + row),
                                                rows[std::size_t(row * 16 + x * 4 + 3)] = 255;
    const QImage padded(rows.data(), 3, 2, 16, QImage::Format_RGBA8888_Premultiplied);
    auto packed = imageRecipe(padded);
    ASSERT_TRUE(pixelsOf(packed));
    const auto* bytes = static_cast<const std::uint8_t*>(pixelsOf(packed)->data());
    EXPECT_EQ((std::vector<int>{bytes[1], bytes[3], bytes[12 + 1]}), (std::vector<int>{100, 255, 101}));
}

} // namespace
} // namespace tandrel
