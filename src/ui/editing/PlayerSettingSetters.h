#pragma once

// The writes the inspectors make to a screen or a group, all through `setPlayerValue`. It registers
// the undo on the document's undo manager (the undo finds the item again by identifier and restores
// its own value, so an item that inherited inherits again), writes the item's record and reports
// the change to the players under the property's change key with the writer of the effective
// value. The record is written also when the value is the one already stored (the undo step then
// changes nothing). A non-empty `actionName` names the undo step; callers that make several
// changes in one step may pass it to each. Main thread only.

#include "model/PlayerItem.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tandrel {

// One settable property of a screen or group as its record keeps it: the own value, none when the
// item inherits.
template <class T> struct PlayerProperty {
    std::optional<T> (*read)(const PlayerData&);
    void (*write)(PlayerData&, const std::optional<T>&);
    // Empty for a property the players never see.
    std::string_view changeKey;
    PlayerItem::StateWriter writer;
};

namespace playerProperties {
extern const PlayerProperty<std::string> name;
// Writing none stores the identity curve.
extern const PlayerProperty<GammaCurve> gamma;
extern const PlayerProperty<FillMode> fillMode;
extern const PlayerProperty<CanvasLayout> layout;
extern const PlayerProperty<LayerPlane> skew;
extern const PlayerProperty<SliceGrid> grid;
// Stored as the options that give the orientation (see `storedOrientation`).
extern const PlayerProperty<OrientationOptions> orientation;
extern const PlayerProperty<ScreenSlicing> slicing;
} // namespace playerProperties

// The options stored for an orientation; none for none.
std::optional<OrientationOptions> storedOrientation(std::optional<ImageOrientation> orientation);

// Names the current undo step (nothing for an empty name or without the document's undo manager).
void nameUndoStep(const PlayerItem& item, std::string_view actionName);

// Registers `restore` to run, at undo, on the screen or group of the item's scene that then has
// `item`'s identifier.
void registerPlayerUndo(const PlayerItem& item, std::function<void(PlayerItem&)> restore);

template <class T>
void setPlayerValue(PlayerItem& item, const PlayerProperty<T>& property,
                    const std::type_identity_t<std::optional<T>>& value, std::string_view actionName) {
    nameUndoStep(item, actionName);
    registerPlayerUndo(item, [property, old = property.read(item.data())](PlayerItem& found) {
        setPlayerValue(found, property, old, {});
    });
    item.modifyData([&](PlayerData& record) { property.write(record, value); });
    if (!property.changeKey.empty())
        item.updatePlayers(false, true, std::string(property.changeKey), property.writer);
}

// "Rename Group" for a group, "Rename Screen" for a screen.
std::string_view renameActionName(const PlayerItem& item);

} // namespace tandrel
