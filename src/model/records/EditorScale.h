#pragma once
// The scale between a screen's stored fractions and the numbers the player inspector shows:
// the screen's pixel size, or 1 × 1 in fraction mode.
#include "model/records/CanvasSize.h"

#include <optional>

namespace tandrel {

inline CanvasExtent editorScale(std::optional<CanvasSize> screen, bool fractionMode) {
    return fractionMode ? CanvasExtent{1, 1} : CanvasExtent::of(screen);
}

} // namespace tandrel
