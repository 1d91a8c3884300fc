#include "ui/editing/PlayerSettingSetters.h"

#include "model/records/OrientationStorage.h"

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"

namespace tandrel {
namespace {

// The own value of a setting as the record keeps it: none when the item inherits.
template <class T> struct PlayerSetting {
    std::optional<T> (*read)(const PlayerData&);
    void (*write)(PlayerData&, const std::optional<T>&);
    // Empty for a setting the players never see.
    std::string_view changeKey;
    PlayerItem::StateWriter writer;
};

template <class T>
void setPlayerSetting(PlayerItem& item, const PlayerSetting<T>& setting, std::optional<T> value,
                      std::string_view actionName);

template <class T, std::optional<T> PlayerData::*field>
PlayerSetting<T> optionalField(std::string_view key, PlayerItem::StateWriter writer) {
    return {
        .read = [](const PlayerData& record) { return record.*field; },
        .write = [](PlayerData& record, const std::optional<T>& value) { record.*field = value; },
        .changeKey = key,
        .writer = writer,
    };
}

using W = PlayerItem::StateWriters;

std::shared_ptr<PlayerItem> findItem(const Scene& scene, const std::string& identifier, bool isPlayer) {
    if (isPlayer)
        return scene.player(identifier);
    return scene.group(identifier);
}

template <class T> void registerSettingUndo(PlayerItem& item, const PlayerSetting<T>& setting) {
    auto owner = item.scene();
    auto undoManager = owner ? owner->documentUndoManager() : nullptr;
    if (!undoManager)
        return;
    const bool isPlayer = dynamic_cast<const Player*>(&item) != nullptr;
    undoManager->registerUndo(owner.get(), [scene = std::weak_ptr(owner), identifier = item.identifier(),
                                            isPlayer, setting,
                                            previous = setting.read(item.data())](UndoManager&) {
        auto owner = scene.lock();
        if (auto restored = owner ? findItem(*owner, identifier, isPlayer) : nullptr)
            setPlayerSetting(*restored, setting, previous, {});
    });
}

namespace playerSettings {
const PlayerSetting<std::string> name = optionalField<std::string, &PlayerData::name>({}, W::none);
const PlayerSetting<GammaCurve> gamma{
    .read = [](const PlayerData& record) { return std::optional(record.gamma); },
    .write = [](PlayerData& record,
                const std::optional<GammaCurve>& value) { record.gamma = value.value_or(GammaCurve{}); },
    .changeKey = "player.gamma",
    .writer = W::gamma,
};
const PlayerSetting<FillMode> fillMode =
    optionalField<FillMode, &PlayerData::fillMode>("player.fillMode", W::fillMode);
const PlayerSetting<CanvasLayout> layout =
    optionalField<CanvasLayout, &PlayerData::layout>("player.layout", W::layout);
const PlayerSetting<LayerPlane> skew = optionalField<LayerPlane, &PlayerData::skew>("player.plane", W::skew);
const PlayerSetting<SliceGrid> grid = optionalField<SliceGrid, &PlayerData::grid>("player.grid", W::grid);
const PlayerSetting<OrientationOptions> orientation =
    optionalField<OrientationOptions, &PlayerData::orient>("player.orientation", W::orientation);
const PlayerSetting<ScreenSlicing> slicing =
    optionalField<ScreenSlicing, &PlayerData::slice>("player.slice", W::slicing);
} // namespace playerSettings

// The record is written also when the value is the one already stored (the undo step then
// changes nothing).
template <class T>
void setPlayerSetting(PlayerItem& item, const PlayerSetting<T>& setting, std::optional<T> value,
                      std::string_view actionName) {
    nameUndoStep(item, actionName);
    registerSettingUndo(item, setting);
    item.modifyData([&](PlayerData& record) { setting.write(record, value); });
    if (!setting.changeKey.empty())
        item.updatePlayers(false, true, std::string(setting.changeKey), setting.writer);
}

} // namespace

void setPlayerName(PlayerItem& item, const std::string& name, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::name, std::optional(name), actionName);
}
void setPlayerGamma(PlayerItem& item, const GammaCurve& gamma, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::gamma, std::optional(gamma), actionName);
}
void setPlayerFillMode(PlayerItem& item, std::optional<FillMode> fillMode, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::fillMode, fillMode, actionName);
}
void setPlayerLayout(PlayerItem& item, std::optional<CanvasLayout> layout, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::layout, layout, actionName);
}
void setPlayerSkew(PlayerItem& item, const LayerPlane& skew, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::skew, std::optional(skew), actionName);
}
void setPlayerGrid(PlayerItem& item, const SliceGrid& grid, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::grid, std::optional(grid), actionName);
}
void setPlayerOrientation(PlayerItem& item, std::optional<ImageOrientation> orientation,
                          std::string_view actionName) {
    std::optional<OrientationOptions> options;
    if (orientation)
        options = orientationOptions(*orientation);
    setPlayerSetting(item, playerSettings::orientation, options, actionName);
}
void setPlayerSlicing(PlayerItem& item, std::optional<ScreenSlicing> slicing, std::string_view actionName) {
    setPlayerSetting(item, playerSettings::slicing, slicing, actionName);
}

void nameUndoStep(const PlayerItem& item, std::string_view actionName) {
    if (auto owner = item.scene(); owner && !actionName.empty())
        if (auto undoManager = owner->documentUndoManager())
            undoManager->setActionName(std::string(actionName));
}

std::string_view renameActionName(const PlayerItem& item) {
    return dynamic_cast<const PlayerGroup*>(&item) ? "Rename Group" : "Rename Screen";
}

} // namespace tandrel
