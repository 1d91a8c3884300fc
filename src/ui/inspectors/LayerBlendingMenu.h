#pragma once
// The blending modes as the layer inspector's pop-up lists them: "Normal", then the darkening,
// lightening, contrast, comparative and component modes, each group followed by a separator;
// each item tagged with its mode's raw value.
#include "model/records/LayerEnumerations.h"
#include "ui/controls/PopUpMenuItems.h"

#include <string_view>
#include <vector>

namespace tandrel {

std::string_view layerBlendingDisplayName(LayerBlending mode);
const std::vector<std::vector<LayerBlending>>& layerBlendingMenuGroups();
inline constexpr std::string_view layerBlendingMenuTitle = "Layer Blending";
PopUpMenu layerBlendingMenu();

} // namespace tandrel
