#pragma once
// The frames a player shows: its composition laid out on the content canvas (inside its margins,
// turned, spread over its grid of screens), then mapped back onto its own canvas by the player's
// processing (orientation, perspective, blur, colour, over black, cropped) and delayed by its
// video delay. Main thread only.

#include "engine/FrameProcessor.h"
#include "engine/playback/FrameSourceComposition.h"

namespace tandrel {

class FrameSourcePlayer final : public FrameSourceComposition, public FrameProcessorConfiguration {
public:
    // On `start` when the composition lists it, else on its first slide.
    static std::shared_ptr<FrameSourcePlayer> make(std::shared_ptr<Composition> composition,
                                                   const CanvasInfo& canvasInfo,
                                                   const std::shared_ptr<Slide>& start = nullptr);

    const FrameProcessor& processor();
    FrameProcessorSettings processorSettings() const override;

protected:
    CanvasInfo makeContentCanvasInfo() const override;
    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    using FrameSourceComposition::FrameSourceComposition;

    bool needsProcessing_ = true;
    std::optional<Frame> rawFrame_;
    std::unique_ptr<FrameProcessor> processor_;
};

} // namespace tandrel
