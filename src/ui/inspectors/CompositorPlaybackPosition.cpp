/*
 * Reads a layer's time through the compositor that the function yields at each call. It goes
 * through that compositor's playback manager to the composition frame-source tree, and asks the
 * tree for the source playing the layer. Any missing link reads as no source, which gives time 0.
 * Moves skip the tree and go to the compositor's player, so the player item is repositioned rather
 * than the source.
 */
#include "ui/inspectors/CompositorPlaybackPosition.h"

#include "engine/playback/Compositor.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "model/Layer.h"
#include "model/PlayerItem.h"
#include "ui/editing/PlaybackCompositor.h"

namespace tandrel {

CompositorPlaybackPosition::CompositorPlaybackPosition(
    std::function<std::shared_ptr<WindowCompositor>()> compositor)
    : compositor_(std::move(compositor)) {}

std::shared_ptr<FrameSourceLayer> CompositorPlaybackPosition::sourcePlaying(const Layer& layer) const {
    // Only a PlaybackCompositor gives the manager that holds the frame-source tree; any other
    // compositor, or none, gives no source.
    auto* playback = dynamic_cast<PlaybackCompositor*>(compositor_().get());
    if (!playback || !playback->manager())
        return nullptr;
    const auto& tree = playback->manager()->compositionFrameSource();
    return tree ? tree->sourcePlaying(layer) : nullptr;
}

double CompositorPlaybackPosition::currentTime(const Layer& layer) const {
    auto source = sourcePlaying(layer);
    // A time the base does not know also reads as 0.
    return source && source->base() ? source->base()->currentTime().value_or(0) : 0;
}

double CompositorPlaybackPosition::duration(const Layer& layer) const {
    auto source = sourcePlaying(layer);
    return source && source->base() ? source->base()->duration().value_or(0) : 0;
}

void CompositorPlaybackPosition::moveTo(const Layer& layer, double seconds) {
    auto compositor = compositor_();
    auto player = compositor ? compositor->player() : nullptr;
    if (!player)
        return;
    // A slide's layer seeks the current slide, since no slide number is passed. Any other layer is
    // set on the player by its identifier at `seconds`.
    if (layer.slide())
        player->setSlide(std::nullopt, seconds);
    else
        player->setLayer(layer.identifier(), seconds, false);
}

} // namespace tandrel
