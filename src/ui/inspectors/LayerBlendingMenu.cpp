/*
 * Names the layer blending modes, groups them as the layer inspector's pop-up lists them, and
 * builds that pop-up from the groups.
 */
#include "ui/inspectors/LayerBlendingMenu.h"

#include <array>
#include <string>

namespace tandrel {

std::string_view layerBlendingDisplayName(LayerBlending mode) {
    static constexpr std::array<std::string_view, 23> names{
        "Normal",     "Darken",    "Multiply",    "Color Burn",    "Linear Burn", "Darker Color",
        "Lighten",    "Screen",    "Color Dodge", "Lighter Color", "Overlay",     "Soft Light",
        "Hard Light", "Pin Light", "Hard Mix",    "Difference",    "Exclusion",   "Subtract",
        "Divide",     "Hue",       "Saturation",  "Color",         "Luminosity"};
    // The table is indexed by the mode's raw value, so its order has to follow LayerBlending's; a
    // raw value of 23 or more shows "Normal".
    const auto index = std::size_t(mode);
    return index < names.size() ? names[index] : names[0];
}

const std::vector<std::vector<LayerBlending>>& layerBlendingMenuGroups() {
    using enum LayerBlending;
    static const std::vector<std::vector<LayerBlending>> groups{
        {normal},
        {darken, multiply, colorBurn, linearBurn, darkerColor},
        {lighten, screen, colorDodge, lighterColor},
        {overlay, softLight, hardLight, pinLight, hardMix},
        {difference, exclusion, subtract, divide},
        {hue, saturation, color, luminosity},
    };
    return groups;
}

PopUpMenu layerBlendingMenu() {
    PopUpMenu menu;
    // Each mode's raw value becomes its item's tag, which is what the pane later selects by and
    // hands back to the presenter.
    for (const auto& group : layerBlendingMenuGroups()) {
        for (LayerBlending mode : group)
            menu.push_back({.tag = int(mode), .title = std::string(layerBlendingDisplayName(mode))});
        // A separator follows every group, the last one included, so the menu ends with a
        // separator.
        menu.push_back(PopUpMenuItem::separatorItem());
    }
    return menu;
}

} // namespace tandrel
