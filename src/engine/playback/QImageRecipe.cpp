#include "engine/playback/QImageRecipe.h"

#include "engine/image/PixelBuffer.h"

#include <cstring>

namespace tandrel {

std::optional<ImageRecipe> imageRecipe(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const QImage rgba = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int width = rgba.width();
    const int height = rgba.height();
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> bytes(rowBytes * std::size_t(height));
    for (int row = 0; row < height; ++row)
        std::memcpy(bytes.data() + rowBytes * std::size_t(row), rgba.constScanLine(row), rowBytes);
    return ImageRecipe::pixels(PixelBuffer::rgba8(width, height, std::move(bytes), true));
}

} // namespace tandrel
