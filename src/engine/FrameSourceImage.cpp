/*
 * Keeps the load's result and hands it out as one frame once the load has ended.
 */
#include "engine/FrameSourceImage.h"

namespace tandrel {

void FrameSourceImage::imageDidLoad(std::optional<ImageRecipe> image, std::shared_ptr<const void> media) {
    // Only an image that follows a missing one re-arms the hand-out.
    if (image && !image_)
        aquired_ = false;
    ready_ = true;
    image_ = std::move(image);
    media_ = std::move(media);
}

std::optional<Frame> FrameSourceImage::aquireNextFrame(double) {
    if (!ready_ || aquired_)
        return std::nullopt;
    aquired_ = true;
    return Frame{image_, false, false};
}

} // namespace tandrel
