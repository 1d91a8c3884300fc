#include "engine/playback/FrameSourcePlayer.h"

#include "engine/playback/ContentCanvas.h"

namespace tandrel {

std::shared_ptr<FrameSourcePlayer> FrameSourcePlayer::make(std::shared_ptr<Composition> composition,
                                                           const CanvasInfo& canvasInfo) {
    std::shared_ptr<FrameSourcePlayer> source(new FrameSourcePlayer(std::move(composition)));
    source->start(canvasInfo);
    return source;
}

const FrameProcessor& FrameSourcePlayer::processor() {
    if (!processor_)
        processor_ = std::make_unique<FrameProcessor>(*this);
    return *processor_;
}

CanvasInfo FrameSourcePlayer::makeContentCanvasInfo() const {
    CanvasInfo content = canvasInfo();
    content.rect = playerContentRect(content.rect, content.playerInfo);
    return content;
}

FrameProcessorSettings FrameSourcePlayer::processorSettings() const {
    const PlayerInfo& player = canvasInfo().playerInfo;
    FrameProcessorSettings settings;
    settings.role = FrameProcessorRole::player;
    settings.orientation = static_cast<ImageOrientation>(player.orientation);
    switch (player.layout) {
    case CanvasLayout::marginBox:
        settings.layout = FrameProcessorLayout::marginBox(player.margins);
        break;
    case CanvasLayout::skewBox:
        settings.layout = FrameProcessorLayout::perspective(player.plane);
        break;
    default:
        settings.layout = FrameProcessorLayout::fillScreen();
        break;
    }
    settings.fillMode = player.fillMode;
    settings.blurType = player.blurType;
    settings.blurBorder = player.blurBorder;
    settings.blurRadius = player.blurRadius;
    settings.temperatureShift = player.temperatureShift;
    settings.tintShift = player.tintShift;
    settings.saturation = player.saturation;
    settings.brightness = player.brightness;
    settings.contrast = player.contrast;
    settings.vibrance = player.vibrance;
    settings.gamma = player.curve;
    settings.outputDelay = double(player.videoDelay);
    return settings;
}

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
