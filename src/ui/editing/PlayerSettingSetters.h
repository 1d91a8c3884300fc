#pragma once

// The writes the inspectors make to a screen or a group. Each setter registers the undo on the
// document's undo manager (the undo finds the item again by identifier and restores its own value,
// so an item that inherited inherits again), writes the item's record and reports the change to
// the players under its change key with the writer of the effective value. A non-empty
// `actionName` names the undo step; callers that make several changes in one step may pass it to
// each. Main thread only.

#include "model/PlayerItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

void setPlayerName(PlayerItem& item, const std::string& name, std::string_view actionName);
void setPlayerGamma(PlayerItem& item, const GammaCurve& gamma, std::string_view actionName);
void setPlayerFillMode(PlayerItem& item, std::optional<FillMode> fillMode, std::string_view actionName);
void setPlayerLayout(PlayerItem& item, std::optional<CanvasLayout> layout, std::string_view actionName);
void setPlayerSkew(PlayerItem& item, const LayerPlane& skew, std::string_view actionName);
void setPlayerGrid(PlayerItem& item, const SliceGrid& grid, std::string_view actionName);
// Stored as the options that give the orientation; none clears the own value.
void setPlayerOrientation(PlayerItem& item, std::optional<ImageOrientation> orientation,
                          std::string_view actionName);
void setPlayerSlicing(PlayerItem& item, std::optional<ScreenSlicing> slicing, std::string_view actionName);

// Names the current undo step (nothing for an empty name or without the document's undo manager).
void nameUndoStep(const PlayerItem& item, std::string_view actionName);

// "Rename Group" for a group, "Rename Screen" for a screen.
std::string_view renameActionName(const PlayerItem& item);

} // namespace tandrel
