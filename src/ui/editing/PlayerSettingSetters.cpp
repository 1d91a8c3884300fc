/*
 * Builds the table of screen and group properties that setPlayerValue uses, together with the undo
 * helpers it calls. optionalField binds an optional member of PlayerData to the change key and the
 * state writer the players receive. Gamma is written by hand because its record field is not
 * optional. registerPlayerUndo keeps a weak scene, the identifier and whether the item is a
 * Player, and looks the item up again in that scene when the undo runs.
 */
#include "ui/editing/PlayerSettingSetters.h"

#include "model/records/OrientationStorage.h"

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"

namespace tandrel {
namespace {

// Both lambdas capture nothing, because PlayerProperty holds plain function pointers; the field is
// therefore passed as a template argument.
template <class T, std::optional<T> PlayerData::*field>
PlayerProperty<T> optionalField(std::string_view key, PlayerItem::StateWriter writer) {
    return {
        .read = [](const PlayerData& record) { return record.*field; },
        .write = [](PlayerData& record, const std::optional<T>& value) { record.*field = value; },
        .changeKey = key,
        .writer = writer,
    };
}

using W = PlayerItem::StateWriters;

// A screen is looked up among the players and anything else among the groups, so a group and a
// screen with the same identifier stay apart.
std::shared_ptr<PlayerItem> findItem(const Scene& scene, const std::string& identifier, bool isPlayer) {
    if (isPlayer)
        return scene.player(identifier);
    return scene.group(identifier);
}

} // namespace

namespace playerProperties {
// The change key is empty, so renaming is never reported to the players.
const PlayerProperty<std::string> name = optionalField<std::string, &PlayerData::name>({}, W::none);
// `read` always returns a value, so an undo of gamma restores a curve and never brings back
// inheritance.
const PlayerProperty<GammaCurve> gamma{
    .read = [](const PlayerData& record) { return std::optional(record.gamma); },
    .write = [](PlayerData& record,
                const std::optional<GammaCurve>& value) { record.gamma = value.value_or(GammaCurve{}); },
    .changeKey = "player.gamma",
    .writer = W::gamma,
};
const PlayerProperty<FillMode> fillMode =
    optionalField<FillMode, &PlayerData::fillMode>("player.fillMode", W::fillMode);
const PlayerProperty<CanvasLayout> layout =
    optionalField<CanvasLayout, &PlayerData::layout>("player.layout", W::layout);
const PlayerProperty<LayerPlane> skew = optionalField<LayerPlane, &PlayerData::skew>("player.plane", W::skew);
const PlayerProperty<SliceGrid> grid = optionalField<SliceGrid, &PlayerData::grid>("player.grid", W::grid);
const PlayerProperty<OrientationOptions> orientation =
    optionalField<OrientationOptions, &PlayerData::orient>("player.orientation", W::orientation);
const PlayerProperty<ScreenSlicing> slicing =
    optionalField<ScreenSlicing, &PlayerData::slice>("player.slice", W::slicing);
} // namespace playerProperties

std::optional<OrientationOptions> storedOrientation(std::optional<ImageOrientation> orientation) {
    if (!orientation)
        return std::nullopt;
    return orientationOptions(*orientation);
}

void nameUndoStep(const PlayerItem& item, std::string_view actionName) {
    if (auto owner = item.scene(); owner && !actionName.empty())
        if (auto undoManager = owner->documentUndoManager())
            undoManager->setActionName(std::string(actionName));
}

void registerPlayerUndo(const PlayerItem& item, std::function<void(PlayerItem&)> restore) {
    auto owner = item.scene();
    auto undoManager = owner ? owner->documentUndoManager() : nullptr;
    if (!undoManager)
        return;
    // Decided now, because by the time the undo runs only the item's kind and identifier remain to
    // find it.
    const bool isPlayer = dynamic_cast<const Player*>(&item) != nullptr;
    // The scene is held weakly, so the undo does not own it; once the scene is gone the undo does
    // nothing.
    undoManager->registerUndo(owner.get(), [scene = std::weak_ptr(owner), identifier = item.identifier(),
                                            isPlayer, restore = std::move(restore)](UndoManager&) {
        auto owner = scene.lock();
        if (auto found = owner ? findItem(*owner, identifier, isPlayer) : nullptr)
            restore(*found);
    });
}

std::string_view renameActionName(const PlayerItem& item) {
    // Any item that is not a PlayerGroup counts as a screen.
    return dynamic_cast<const PlayerGroup*>(&item) ? "Rename Group" : "Rename Screen";
}

} // namespace tandrel
