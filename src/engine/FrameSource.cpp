/*
 * A pull that brings nothing keeps the previous current frame; the base versions of seek, step and
 * advance do nothing.
 */
#include "engine/FrameSource.h"

namespace tandrel {

bool FrameSource::aquireFrame(double hostTime) {
    std::optional<Frame> frame = aquireNextFrame(hostTime);
    if (!frame)
        return false;
    currentFrame_ = std::move(frame);
    return true;
}

void FrameSource::seek(double) {}

void FrameSource::step(long, std::function<void(double)>) {}

void FrameSource::advance(double) {}

} // namespace tandrel
