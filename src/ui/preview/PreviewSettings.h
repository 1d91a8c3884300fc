#pragma once
// What the preview applies to the manager it shows, worked out from the selected player: frozen
// while the player is paused, muted with it, the canvas aspect of the chosen view and the display
// settings, with the margins turned into the upright canvas the preview always shows.
#include "engine/image/Rect.h"
#include "engine/playback/Compositor.h"
#include "model/records/PlayerInfo.h"

#include <optional>

namespace tandrel {

class PlayerItem;

// What the preview reads of the selected player.
struct PreviewPlayerFacts {
    bool isPlaying = true;
    bool mute = false;
    std::optional<PlayerMargin> effectiveMargins;
    int orientation = 1; // effective EXIF orientation: the player's own options, else its group's
    PlayerInfo info;

    static PreviewPlayerFacts of(const PlayerItem& player);
};

struct PreviewInputs {
    bool hasCompositor = false;
    std::optional<PreviewPlayerFacts> player;
    Compositor::View view = Compositor::View::player;
    // The compositor's canvas aspect for the view; zero or not finite counts as none.
    std::optional<double> canvasAspect;
};

struct PreviewSettings {
    bool frozen = false;
    bool mute = false;
    // None: the preview fills the pane and the manager keeps its own aspect.
    std::optional<double> aspectRatio;
    PlayerInfo playerInfo;

    static PreviewSettings compute(const PreviewInputs& inputs);
    friend bool operator==(const PreviewSettings&, const PreviewSettings&) = default;
};

// Margins of a player turned by `orientation` into the frame of the upright canvas.
PlayerMargin marginsTurnedBy(const PlayerMargin& margins, int orientation);

// The largest rectangle of `ratio` (width over height) centred in `bounds`; `bounds` itself
// without a usable ratio.
Rect letterboxed(const Rect& bounds, std::optional<double> ratio);

} // namespace tandrel
