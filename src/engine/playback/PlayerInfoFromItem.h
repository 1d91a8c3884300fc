#pragma once
// The render settings of a player or group of the show model, from its effective values, so that
// a preview and its slide thumbnails look as that screen will.

#include "model/records/PlayerInfo.h"

namespace tandrel {

class PlayerItem;

PlayerInfo playerInfo(const PlayerItem& item);

} // namespace tandrel
