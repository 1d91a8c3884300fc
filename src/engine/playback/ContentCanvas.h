#pragma once
// The rectangle a player lays its composition out in: its canvas less the margins, width and height
// swapped when the orientation turns by a quarter, and for a tile of a screen grid stretched across
// the whole grid, so that this player's own part lands on its canvas.

#include "engine/image/Rect.h"
#include "model/records/PlayerInfo.h"

namespace tandrel {

Rect playerContentRect(const Rect& canvas, const PlayerInfo& player);

} // namespace tandrel
