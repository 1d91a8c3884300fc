// Pictures made of decoded images: every layer, row and preview showing one image shares its
// pixels while one of them shows it, and an image changed or shown again later gets its own.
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

} // namespace
} // namespace tandrel
