/*
 * Saturation and contrast span 0 to 2 around 1; the other four span -1 to 1 around 0.
 */
#include "ui/inspectors/ColorSetting.h"

namespace tandrel {

ColorRow colorRow(ColorSetting setting) {
    if (setting == ColorSetting::saturation || setting == ColorSetting::contrast)
        return {0, 2, 1};
    return {-1, 1, 0};
}

} // namespace tandrel
