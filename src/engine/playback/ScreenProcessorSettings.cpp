/*
 * Turns a screen's PlayerInfo into processor settings for the given role. The canvas layout
 * selects which layout shape is built, and the fill, blur and colour values are copied across
 * unchanged.
 */
#include "engine/playback/ScreenProcessorSettings.h"

namespace tandrel {

FrameProcessorSettings screenProcessorSettings(const PlayerInfo& player, FrameProcessorRole role) {
    FrameProcessorSettings settings;
    settings.role = role;
    // Each case reads only its own part of `player`: margins for marginBox, plane for skewBox, and
    // nothing for fillScreen. Any other value leaves settings.layout at its default.
    switch (player.layout) {
    case CanvasLayout::marginBox:
        settings.layout = FrameProcessorLayout::marginBox(player.margins);
        break;
    case CanvasLayout::skewBox:
        settings.layout = FrameProcessorLayout::perspective(player.plane);
        break;
    case CanvasLayout::fillScreen:
        settings.layout = FrameProcessorLayout::fillScreen();
        break;
    }
    settings.fillMode = player.fillMode;
    settings.blurType = player.blurType;
    settings.blurBorder = player.blurBorder;
    settings.blurRadius = player.blurRadius;
    settings.temperatureShift = player.temperatureShift;
    settings.tintShift = player.tintShift;
    settings.saturation = player.saturation;
    settings.brightness = player.brightness;
    settings.contrast = player.contrast;
    settings.vibrance = player.vibrance;
    // The player's `curve` is what the processor calls gamma.
    settings.gamma = player.curve;
    return settings;
}

} // namespace tandrel
