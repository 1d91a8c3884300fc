/*
 * Turns the selected player's facts into preview settings and gives the letterbox geometry
 * PreviewView lays out with.
 */
#include "ui/preview/PreviewSettings.h"

#include "engine/playback/PlayerInfoFromItem.h"
#include "model/PlayerItem.h"

#include <cmath>

namespace tandrel {

PreviewPlayerFacts PreviewPlayerFacts::of(const PlayerItem& player) {
    std::optional<ImageOrientation> orientation = player.orientation();
    if (!orientation)
        if (auto group = player.parent())
            orientation = group->orientation();
    return {player.isPlaying(), player.mute(), player.effectiveMargins(),
            intValue(orientation.value_or(ImageOrientation::up)), playerInfo(player)};
}

PlayerMargin marginsTurnedBy(const PlayerMargin& m, int orientation) {
    // 5 to 8 are the EXIF orientations that swap the axes; e.g. margins top 1, left 2, bottom 3,
    // right 4 turned by 6 give top 4, left 1, bottom 2, right 3.
    switch (orientation) {
    case 5:
    case 6:
        return {.top = m.right, .left = m.top, .bottom = m.left, .right = m.bottom};
    case 7:
    case 8:
        return {.top = m.left, .left = m.bottom, .bottom = m.right, .right = m.top};
    default:
        return m;
    }
}

PreviewSettings PreviewSettings::compute(const PreviewInputs& inputs) {
    PreviewSettings settings;
    const auto& player = inputs.player;
    settings.frozen = player && !player->isPlaying;
    settings.mute = player && player->mute;
    // Frozen and mute follow the player even without a compositor; everything else keeps its
    // default then.
    if (!inputs.hasCompositor)
        return settings;
    if (inputs.canvasAspect && *inputs.canvasAspect > 0 && std::isfinite(*inputs.canvasAspect))
        settings.aspectRatio = inputs.canvasAspect;
    const bool playerView = inputs.view == Compositor::View::player && player;
    if (playerView) {
        settings.playerInfo = player->info;
        settings.playerInfo.margins =
            marginsTurnedBy(player->effectiveMargins.value_or(PlayerMargin{}), player->orientation);
    }
    // Set to 1 with any compositor, since the margins above are already turned into the upright
    // canvas.
    settings.playerInfo.orientation = 1;
    return settings;
}

Rect letterboxed(const Rect& bounds, std::optional<double> ratio) {
    if (!ratio || !(*ratio > 0) || !std::isfinite(*ratio) || bounds.width <= 0 || bounds.height <= 0)
        return bounds;
    double width = bounds.width;
    // Example: bounds 200 by 100 at ratio 1.5 give a height of 133.3, too tall, so the height
    // becomes 100, the width 150, and x is 25.
    double height = width / *ratio;
    if (height > bounds.height) {
        height = bounds.height;
        width = height * *ratio;
    }
    return {bounds.x + (bounds.width - width) / 2, bounds.y + (bounds.height - height) / 2, width, height};
}

} // namespace tandrel
