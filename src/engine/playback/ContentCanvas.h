#pragma once
// Where a player lays out its composition: inside its margins, with width and height exchanged for
// the quarter-turn orientations, and, for one tile of a grid of screens, spread over the whole
// grid so that this player's tile lands on its own canvas.

#include "engine/image/Rect.h"
#include "model/records/PlayerInfo.h"

namespace tandrel {

Rect playerContentRect(const Rect& canvas, const PlayerInfo& player);

} // namespace tandrel
