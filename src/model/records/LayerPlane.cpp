/*
 * Converts a plane between canvas fractions and canvas points, and codes it as the fixed list of
 * eight numbers in values() order.
 */
#include "model/records/LayerPlane.h"
#include "model/records/FixedNumberList.h"

namespace tandrel {

// Even indices are x and scale by the width, odd ones are y and scale by the height. On a
// 1920×1080 canvas, topRight (1, 0) becomes 1920, 0.
std::array<double, 8> LayerPlane::scaledPoints(std::optional<CanvasSize> canvasSize) const {
    auto canvas = CanvasExtent::of(canvasSize);
    auto points = values();
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] *= i % 2 == 0 ? canvas.width : canvas.height;
    return points;
}

LayerPlane LayerPlane::fromScaledPoints(std::span<const double> points,
                                        std::optional<CanvasSize> canvasSize) {
    auto canvas = CanvasExtent::of(canvasSize);
    auto values = defaultValue().values();
    // Stops at the shorter list, so surplus input numbers are ignored.
    for (std::size_t i = 0; i < values.size() && i < points.size(); ++i)
        values[i] = points[i] / (i % 2 == 0 ? canvas.width : canvas.height);
    return fromValues(values);
}

Json Coding<LayerPlane>::encode(const LayerPlane& plane) {
    return encodeNumberList(plane.values());
}

LayerPlane Coding<LayerPlane>::decode(const Json& tree) {
    return LayerPlane::fromValues(decodeNumberList(tree, LayerPlane::defaultValue().values()));
}

} // namespace tandrel
