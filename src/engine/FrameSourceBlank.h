#pragma once
// One black picture: the first pull hands out Frame::black(), later pulls nothing new.

#include "engine/FrameSource.h"

namespace tandrel {

class FrameSourceBlank final : public FrameSource {
public:
    FrameSourceBlank() = default;
    // The media source of trees without a slide queue: already spent (it never produces a frame)
    // and never stalls.
    static const std::shared_ptr<FrameSourceBlank>& shared();

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    bool emittedFirstFrame_ = false;
};

} // namespace tandrel
