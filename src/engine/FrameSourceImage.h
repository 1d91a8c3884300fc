#pragma once
// One still image: waits for its load, hands out one frame (without an image when the load
// failed, so that the layer shows nothing rather than waiting for ever), then nothing new, unless
// an image comes after a failed load: asked again while the source lives, it is handed out then.

#include "engine/FrameSource.h"
#include "model/foundation/TimerHandle.h"

namespace tandrel {

class FrameSourceImage final : public FrameSource {
public:
    // The completion of the media container's image request; nothing when the load failed.
    // `media`, the container's entry the image came from, is held while the source lives: an
    // entry the container keeps only while it is used stays shared by every source showing it.
    void imageDidLoad(std::optional<ImageRecipe> image, std::shared_ptr<const void> media = nullptr);
    // Always true, also before the image has loaded.
    bool isReady() const override { return true; }
    // Whether its load ended without an image.
    bool failed() const { return ready_ && !image_; }
    // The timer of the next request for its image after a failed load: it goes with the source.
    void holdRetry(TimerHandle retry) { retry_ = std::move(retry); }

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    bool ready_ = false;
    bool aquired_ = false;
    std::optional<ImageRecipe> image_;
    std::shared_ptr<const void> media_;
    TimerHandle retry_;
};

} // namespace tandrel
