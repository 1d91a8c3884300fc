#pragma once
// The six colour rows every inspector shows, a screen's or group's and a layer's alike: which
// setting each is, and the range and neutral value it is shown in.

namespace tandrel {

enum class ColorSetting { temperature, tint, saturation, brightness, contrast, vibrance };

inline constexpr int colorSettingCount = 6;

// Each colour row's range and neutral value.
struct ColorRow {
    double minimum;
    double maximum;
    double neutral;
};
ColorRow colorRow(ColorSetting setting);

} // namespace tandrel
