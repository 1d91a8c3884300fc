/*
 * Composites a player's composition on a content canvas placed inside the player's canvas, then
 * passes each composite through the player's own FrameProcessor, which reads its settings from
 * processorSettings. make() builds it under a shared pointer and then starts it on the canvas.
 */
#include "engine/playback/FrameSourcePlayer.h"

#include "engine/playback/ContentCanvas.h"
#include "engine/playback/ScreenProcessorSettings.h"

namespace tandrel {

std::shared_ptr<FrameSourcePlayer> FrameSourcePlayer::make(std::shared_ptr<Composition> composition,
                                                           const CanvasInfo& canvasInfo,
                                                           const std::shared_ptr<Slide>& start) {
    std::shared_ptr<FrameSourcePlayer> source(new FrameSourcePlayer(std::move(composition), start));
    source->start(canvasInfo);
    return source;
}

const FrameProcessor& FrameSourcePlayer::processor() {
    if (!processor_)
        processor_ = std::make_unique<FrameProcessor>(*this);
    return *processor_;
}

// The same canvas info, with the rect narrowed by playerContentRect to the area the composition is
// laid out in.
CanvasInfo FrameSourcePlayer::makeContentCanvasInfo() const {
    CanvasInfo content = canvasInfo();
    content.rect = playerContentRect(content.rect, content.playerInfo);
    return content;
}

FrameProcessorSettings FrameSourcePlayer::processorSettings() const {
    const PlayerInfo& player = canvasInfo().playerInfo;
    FrameProcessorSettings settings = screenProcessorSettings(player, FrameProcessorRole::player);
    settings.orientation = static_cast<ImageOrientation>(player.orientation);
    settings.outputDelay = double(player.videoDelay);
    return settings;
}

// processor() makes sure processor_ exists before holdsFrames is read. The last composite is kept
// in rawFrame_ so a reprocess still has input. With no new composite, no pending processing and no
// delayed output, none is returned.
std::optional<Frame> FrameSourcePlayer::aquireNextFrame(double hostTime) {
    std::optional<Frame> composite = FrameSourceComposition::aquireNextFrame(hostTime);
    processor();
    // A delayed picture still to come out keeps the delay running without a new composite.
    const bool draining =
        !composite && !needsProcessing_ && processor_->holdsFrames(FrameProcessor::Queue::output);
    if (composite)
        rawFrame_ = std::move(composite);
    else if (!needsProcessing_ && !draining)
        return std::nullopt;
    needsProcessing_ = false;
    processor_->parentRect = contentCanvasInfo().rect;
    processor_->measuredRefreshRate = canvasInfo().measuredRefreshRate;
    return processor_->run(draining ? std::nullopt : rawFrame_);
}

} // namespace tandrel
