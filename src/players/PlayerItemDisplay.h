#pragma once
// What the player list and the player inspector show of a player or group: its test pattern, the
// icon of its track, the picture of its kind and the profiles of its screens.
#include "model/records/Profile.h"
#include "players/SymbolImage.h"

#include <optional>
#include <set>

namespace tandrel {

class PlayerItem;

// The image asset of the item's test pattern: "TargetColor", "TargetGrayscale", or none for a
// transparent (or unset) content mode.
std::optional<SymbolImage> targetImage(const PlayerItem& item);
// "number" for the identify track, "stop.fill" for blank, "play.circle.fill" for any other.
SymbolImage trackStateIcon(const PlayerItem& item);
// A player: its profile's picture (the large "display" without a known profile). A group:
// "rectangle.stack.fill" while its composition holds no items and no overlays, else
// "sparkles.rectangle.stack.fill". Large for list rows, standard for the inspector.
SymbolImage kindImage(const PlayerItem& item, bool large);
inline SymbolImage kindIcon(const PlayerItem& item) {
    return kindImage(item, true);
}
inline SymbolImage kindSymbol(const PlayerItem& item) {
    return kindImage(item, false);
}
// The known profiles of the item and its players.
std::set<Profile> profiles(const PlayerItem& item);

} // namespace tandrel
