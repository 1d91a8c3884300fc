#pragma once
// How a screen's canvas is laid out and sliced. Both code as integers; an integer that names no
// case reads as the default case, so newer peers' layouts degrade to the plain one.
#include "model/foundation/coding/CodingDeclarations.h"

#include <array>
#include <utility>

namespace tandrel {

enum class CanvasLayout { fillScreen, marginBox, skewBox };
enum class ScreenSlicing { no, grid };

template <> struct EnumCoding<CanvasLayout> {
    static constexpr std::array cases{std::pair{CanvasLayout::fillScreen, 0},
                                      std::pair{CanvasLayout::marginBox, 1},
                                      std::pair{CanvasLayout::skewBox, 2}};
    static constexpr CanvasLayout fallback = CanvasLayout::fillScreen;
};

template <> struct EnumCoding<ScreenSlicing> {
    static constexpr std::array cases{std::pair{ScreenSlicing::no, 0}, std::pair{ScreenSlicing::grid, 1}};
    static constexpr ScreenSlicing fallback = ScreenSlicing::no;
};

} // namespace tandrel
