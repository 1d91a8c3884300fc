/*
 * Gives each instance one black frame on its first pull and nothing afterwards.
 */
#include "engine/FrameSourceBlank.h"

namespace tandrel {

const std::shared_ptr<FrameSourceBlank>& FrameSourceBlank::shared() {
    static const std::shared_ptr<FrameSourceBlank> source = [] {
        // The shared instance starts with its frame counted as emitted, so its currentFrame stays
        // empty.
        auto blank = std::make_shared<FrameSourceBlank>();
        blank->emittedFirstFrame_ = true;
        blank->stallingDelay = 0;
        return blank;
    }();
    return source;
}

std::optional<Frame> FrameSourceBlank::aquireNextFrame(double) {
    if (emittedFirstFrame_)
        return std::nullopt;
    emittedFirstFrame_ = true;
    return Frame::black();
}

} // namespace tandrel
