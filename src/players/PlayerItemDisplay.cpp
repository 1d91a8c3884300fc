/*
 * Picks the images and the set of profiles that a player or group shows, each read from the item's
 * current data. No state is kept between calls.
 */
#include "players/PlayerItemDisplay.h"

#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"

namespace tandrel {

std::optional<SymbolImage> targetImage(const PlayerItem& item) {
    // An unset content mode counts as transparent, so it shows no test pattern.
    switch (item.data().content.value_or(ContentMode::transparent)) {
    case ContentMode::transparent:
        return std::nullopt;
    case ContentMode::colorTargets:
        return SymbolImage{"TargetColor", false};
    case ContentMode::grayscaleTargets:
        return SymbolImage{"TargetGrayscale", false};
    }
    // Reached only for a content mode value outside the three cases above.
    return std::nullopt;
}

SymbolImage trackStateIcon(const PlayerItem& item) {
    const std::string track = item.trackID();
    if (track == "/id")
        return {"number", false};
    if (track == "/blank")
        return {"stop.fill", false};
    return {"play.circle.fill", false};
}

SymbolImage kindImage(const PlayerItem& item, bool large) {
    // The item's concrete class decides the picture: players and groups are told apart by
    // dynamic_cast, and any other item gets the question mark.
    if (dynamic_cast<const Player*>(&item))
        return profileImage(item.profile(), large);
    if (dynamic_cast<const PlayerGroup*>(&item)) {
        auto composition = item.composition();
        bool empty = !composition || (composition->items().empty() && composition->overlayLayers().empty());
        return {empty ? "rectangle.stack.fill" : "sparkles.rectangle.stack.fill", large};
    }
    return {"questionmark.diamond", large};
}

std::set<Profile> profiles(const PlayerItem& item) {
    std::set<Profile> found;
    if (auto own = item.profile())
        found.insert(*own);
    // The set drops duplicates, so ten players of one profile add a single entry.
    for (const auto& player : item.children())
        if (auto profile = player->profile())
            found.insert(*profile);
    return found;
}

} // namespace tandrel
