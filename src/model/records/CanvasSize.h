#pragma once
// The size of a canvas in points, as the geometry conversions of layers and screens take it.
#include <algorithm>
#include <optional>

namespace tandrel {

struct CanvasSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// A canvas below one point in either direction (or none at all) counts as one point there, so
// the conversions never divide by zero.
struct CanvasExtent {
    double width;
    double height;
    // Half the shorter side: the unit of layer boxes.
    double unit() const { return std::min(width, height) / 2; }

    static CanvasExtent of(std::optional<CanvasSize> size) {
        if (!size)
            return {1, 1};
        return {std::max(size->width, 1.0), std::max(size->height, 1.0)};
    }
};

} // namespace tandrel
