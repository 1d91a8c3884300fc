#pragma once
// Four free corners of a layer (its skew box) or of a screen (its skew), in canvas fractions: x
// runs from 0 (left) to 1 (right), y from 0 (top) to 1 (bottom), and either may go beyond. Coded as
// eight numbers, corner after corner, x first.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/CanvasSize.h"

#include <array>
#include <optional>
#include <span>

namespace tandrel {

struct LayerPlane {
    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    Point topLeft{0, 0};
    Point topRight{1, 0};
    Point bottomLeft{0, 1};
    Point bottomRight{1, 1};

    // The unit square.
    static constexpr LayerPlane defaultValue() { return {}; }

    // The eight coordinates in coded order, in canvas points.
    std::array<double, 8> scaledPoints(std::optional<CanvasSize> canvasSize) const;
    // The inverse of scaledPoints; coordinates missing at the end of a short list are the unit
    // square's, as they are.
    static LayerPlane fromScaledPoints(std::span<const double> points, std::optional<CanvasSize> canvasSize);

    std::array<double, 8> values() const {
        return {topLeft.x,    topLeft.y,    topRight.x,    topRight.y,
                bottomLeft.x, bottomLeft.y, bottomRight.x, bottomRight.y};
    }
    static LayerPlane fromValues(const std::array<double, 8>& v) {
        return {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    }

    friend bool operator==(const LayerPlane&, const LayerPlane&) = default;
};

template <> struct Coding<LayerPlane> {
    static Json encode(const LayerPlane& plane);
    static LayerPlane decode(const Json& tree);
};

} // namespace tandrel
