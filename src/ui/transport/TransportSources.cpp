/*
 * Adapts the transport bar's two ports to real objects. PlayerItemTransport forwards each call to
 * its shared player item. PreviewTransportMedia finds the frame source that plays a layer in the
 * playback manager's composition tree, then reads or steps that source's base. Every preview call
 * allows a null manager, answering none or doing nothing.
 */
#include "ui/transport/TransportSources.h"

#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlaybackManager.h"
#include "model/PlayerItem.h"

namespace tandrel {

std::string PlayerItemTransport::name() const {
    return item_->name();
}

bool PlayerItemTransport::isPlaying() const {
    return item_->isPlaying();
}

void PlayerItemTransport::setPlaying(bool playing) {
    item_->setIsPlaying(playing);
}

void PlayerItemTransport::seekSlide(double seconds) {
    // The slide argument is left empty, which matches a seek within the current slide.
    item_->setSlide(std::nullopt, seconds);
}

void PlayerItemTransport::seekLayer(const std::string& layerIdentifier, double seconds) {
    item_->setLayer(layerIdentifier, seconds, false);
}

FrameSourceLayer* PreviewTransportMedia::sourceOf(const Layer& layer) const {
    // A missing manager and a missing composition tree both give null, so callers only check the
    // returned pointer.
    const auto& tree = manager_ ? manager_->compositionFrameSource() : nullptr;
    return tree ? tree->sourcePlaying(layer).get() : nullptr;
}

std::optional<MediaTiming> PreviewTransportMedia::timing(const Layer& layer) const {
    FrameSourceLayer* source = sourceOf(layer);
    // A source without a base has no time to report, so it counts the same as no source.
    if (!source || !source->base())
        return std::nullopt;
    return MediaTiming{source->base()->currentTime(), source->base()->duration()};
}

void PreviewTransportMedia::step(const Layer& layer, long count,
                                 std::function<void(double seconds)> completion) {
    // For a layer with no source, or a source without a base, the completion is dropped and never
    // called.
    if (FrameSourceLayer* source = sourceOf(layer); source && source->base())
        source->base()->step(count, std::move(completion));
}

void PreviewTransportMedia::seekCurrentSlide(double seconds) {
    if (manager_)
        manager_->goToSlide(std::nullopt, seconds);
}

std::optional<bool> PreviewTransportMedia::isFrozen() const {
    return manager_ ? std::optional(manager_->isFrozen()) : std::nullopt;
}

void PreviewTransportMedia::setFrozen(bool frozen) {
    if (!manager_)
        return;
    manager_->setFrozen(frozen);
    // This runs after setFrozen, so it sees the new hold.
    manager_->updatePlayingState();
}

} // namespace tandrel
