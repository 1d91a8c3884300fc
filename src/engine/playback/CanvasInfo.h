#pragma once
// The canvas a frame source draws for: its rectangle, the screen's render settings, the player and
// the slide it shows, and the measured refresh rate that turns millisecond delays into refreshes.

#include "engine/image/Rect.h"
#include "model/records/PlayerInfo.h"

#include <optional>
#include <string>

namespace tandrel {

struct CanvasInfo {
    Rect rect;
    PlayerInfo playerInfo;
    std::optional<std::string> playerID;
    std::optional<std::string> slideID;
    double measuredRefreshRate = 60;

    friend bool operator==(const CanvasInfo&, const CanvasInfo&) = default;
};

// The same canvas with values that would break a refresh replaced (a logged warning says which):
// a rectangle that is not finite or has a negative size becomes empty, a refresh rate that is not
// a positive finite number becomes 60, grid dimensions that are not finite become one tile.
CanvasInfo checkedCanvasInfo(CanvasInfo info);

} // namespace tandrel
