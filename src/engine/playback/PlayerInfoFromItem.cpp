/*
 * Builds a screen's render settings from a player item. Orientation falls back to the parent item
 * when the item has none. Margins and skew plane fall back to their defaults. The slice grid
 * position is the item's index among its parent's children.
 */
#include "engine/playback/PlayerInfoFromItem.h"

#include "model/Player.h"
#include "model/PlayerItem.h"

#include <algorithm>

namespace tandrel {

PlayerInfo playerInfo(const PlayerItem& item) {
    PlayerInfo info;
    const std::shared_ptr<PlayerItem> parent = item.parent();
    std::optional<ImageOrientation> orientation = item.orientation();
    // Only orientation is looked up on the parent here; every other value comes from the item's
    // own effective getters.
    if (!orientation && parent)
        orientation = parent->orientation();
    // When neither the item nor its parent has an orientation, the stored value is that of `up`.
    info.orientation = std::uint32_t(orientation.value_or(ImageOrientation::up));
    info.curve = item.gamma();
    info.fillMode = item.effectiveFillMode();
    info.layout = item.effectiveLayout();
    info.margins = item.effectiveMargins().value_or(PlayerMargin::defaultValue());
    info.plane = item.effectiveSkew().value_or(LayerPlane::defaultValue());
    info.slice = item.effectiveSlicing();
    info.sliceGrid = item.effectiveGrid();
    if (parent) {
        auto siblings = parent->children();
        // Siblings are matched by address, not by value, so the item's own slot is found. For
        // example, the third child gets position 2. With no parent, or if the item is not among
        // the children, sliceGridPos keeps PlayerInfo's default.
        auto found = std::find_if(siblings.begin(), siblings.end(),
                                  [&](const auto& player) { return player.get() == &item; });
        if (found != siblings.end())
            info.sliceGridPos = std::int64_t(found - siblings.begin());
    }
    info.temperatureShift = item.effectiveTemperature();
    info.tintShift = item.effectiveTint();
    info.saturation = item.effectiveSaturation();
    info.brightness = item.effectiveBrightness();
    info.contrast = item.effectiveContrast();
    info.vibrance = item.effectiveVibrance();
    info.videoDelay = item.effectiveVideoDelay();
    info.blurType = item.effectiveBlurType();
    info.blurBorder = item.effectiveBlurBorder();
    info.blurRadius = item.effectiveBlurRadius();
    return info;
}

} // namespace tandrel
