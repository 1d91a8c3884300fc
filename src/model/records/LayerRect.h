#pragma once
// A layer's box on the canvas, relative to the canvas centre with half the shorter side as unit, x
// right and y down. Coded as [top, left, bottom, right].
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/CanvasSize.h"

#include <array>
#include <optional>
#include <span>

namespace tandrel {

struct LayerRect {
    double top = -0.5;
    double left = -0.5;
    double bottom = 0.5;
    double right = 0.5;

    // The default box: a centred square whose side is half the canvas's shorter side.
    static constexpr LayerRect defaultValue() { return {}; }

    // x, y, width, height in whole canvas points from the top-left corner, y downward (the origin
    // rounded down, the size rounded up).
    std::array<double, 4> canvasFrame(std::optional<CanvasSize> canvasSize) const;
    // The inverse of canvasFrame; a short list means x 0, y 0 and the whole canvas's size.
    static LayerRect fromCanvasFrame(std::span<const double> frame, std::optional<CanvasSize> canvasSize);

    std::array<double, 4> values() const { return {top, left, bottom, right}; }
    static LayerRect fromValues(const std::array<double, 4>& v) { return {v[0], v[1], v[2], v[3]}; }

    friend bool operator==(const LayerRect&, const LayerRect&) = default;
};

template <> struct Coding<LayerRect> {
    static Json encode(const LayerRect& rect);
    static LayerRect decode(const Json& tree);
};

} // namespace tandrel
