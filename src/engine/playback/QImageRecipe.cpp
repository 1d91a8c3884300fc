#include "engine/playback/QImageRecipe.h"

#include "engine/image/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tandrel {

namespace {

// The pixels made from images still shown, by the image's cache key: every layer, row and preview
// that shows one decoded image shares them, and the renderers their upload (cached by the
// buffer's identity), rather than each copying the whole picture whenever it starts to show it.
class ShownPictures {
public:
    std::shared_ptr<const PixelBuffer> pixels(const QImage& image) {
        const qint64 key = image.cacheKey();
        std::lock_guard lock(mutex_);
        if (auto found = byKey_.find(key); found != byKey_.end())
            if (auto shown = found->second.lock())
                return shown;
        auto made = pixelsOf(image);
        if (byKey_.size() >= sweepSize_) {
            std::erase_if(byKey_, [](const auto& entry) { return entry.second.expired(); });
            sweepSize_ = std::max(minimumSweepSize, 2 * byKey_.size());
        }
        byKey_[key] = made;
        return made;
    }

private:
    static constexpr std::size_t minimumSweepSize = 64;

    // The picture is read where it lies: a decoded still is already in the renderer's layout, and a
    // copy of a huge one would double what it costs. Others are converted first.
    static std::shared_ptr<const PixelBuffer> pixelsOf(const QImage& image) {
        auto rgba = std::make_shared<const QImage>(
            image.format() == QImage::Format_RGBA8888_Premultiplied
                ? image
                : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
        const int width = rgba->width();
        const int height = rgba->height();
        const std::size_t rowBytes = std::size_t(width) * 4;
        if (std::size_t(rgba->bytesPerLine()) == rowBytes)
            return PixelBuffer::rgba8(width, height, rgba->constBits(), rgba, true);
        std::vector<std::uint8_t> bytes(rowBytes * std::size_t(height));
        for (int row = 0; row < height; ++row)
            std::memcpy(bytes.data() + rowBytes * std::size_t(row), rgba->constScanLine(row), rowBytes);
        return PixelBuffer::rgba8(width, height, std::move(bytes), true);
    }

    std::mutex mutex_;
    std::unordered_map<qint64, std::weak_ptr<const PixelBuffer>> byKey_;
    std::size_t sweepSize_ = minimumSweepSize;
};

ShownPictures& shownPictures() {
    static ShownPictures& pictures = *new ShownPictures;
    return pictures;
}

} // namespace

std::optional<ImageRecipe> imageRecipe(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    return ImageRecipe::pixels(shownPictures().pixels(image));
}

} // namespace tandrel
