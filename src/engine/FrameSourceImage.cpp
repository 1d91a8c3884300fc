#include "engine/FrameSourceImage.h"

namespace tandrel {

void FrameSourceImage::imageDidLoad(std::optional<ImageRecipe> image) {
    if (image && !image_)
        aquired_ = false;
    ready_ = true;
    image_ = std::move(image);
}

std::optional<Frame> FrameSourceImage::aquireNextFrame(double) {
    if (!ready_ || aquired_)
        return std::nullopt;
    aquired_ = true;
    return Frame{image_, false, false};
}

} // namespace tandrel
