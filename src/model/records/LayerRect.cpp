/*
 * Converts a layer box between its centre-relative units and a whole-point frame measured from the
 * top-left corner. It codes the box as the four-number list in values() order.
 */
#include "model/records/LayerRect.h"
#include "model/records/FixedNumberList.h"

#include <cmath>

namespace tandrel {

std::array<double, 4> LayerRect::canvasFrame(std::optional<CanvasSize> canvasSize) const {
    auto canvas = CanvasExtent::of(canvasSize);
    double u = canvas.unit();
    // y upward from the bottom-left corner first; an inverted box keeps its origin and takes
    // its absolute size.
    double x0 = std::floor(canvas.width / 2 + u * left);
    // Say u is 540 on a 1920×1080 canvas. The default box then gives x0 = floor(960 − 270) = 690,
    // y0 = floor(540 − 270) = 270 and a size of 540×540.
    double y0 = std::floor(canvas.height / 2 - u * bottom);
    double width = std::ceil(std::abs(right - left) * u);
    double height = std::ceil(std::abs(bottom - top) * u);
    // Turns the bottom-origin y0 into a top-down y by subtracting the box's upper edge from the
    // height. In the example that is 1080 − (270 + 540) = 270.
    return {x0, canvas.height - (y0 + height), width, height};
}

LayerRect LayerRect::fromCanvasFrame(std::span<const double> frame, std::optional<CanvasSize> canvasSize) {
    auto canvas = CanvasExtent::of(canvasSize);
    double u = canvas.unit();
    // Numbers beyond the fourth are ignored.
    auto at = [&](std::size_t i, double missing) { return i < frame.size() ? frame[i] : missing; };
    double x = at(0, 0), y = at(1, 0), width = at(2, canvas.width), height = at(3, canvas.height);
    // Edges are measured upward from the bottom, as in canvasFrame, then made relative to the
    // centre and divided by u. No rounding is done, so a round trip lands the edges on whole
    // points.
    double upperEdge = canvas.height - y;
    double lowerEdge = canvas.height - (y + height);
    return {.top = (canvas.height / 2 - upperEdge) / u,
            .left = (x - canvas.width / 2) / u,
            .bottom = (canvas.height / 2 - lowerEdge) / u,
            .right = (x + width - canvas.width / 2) / u};
}

Json Coding<LayerRect>::encode(const LayerRect& rect) {
    return encodeNumberList(rect.values());
}

LayerRect Coding<LayerRect>::decode(const Json& tree) {
    return LayerRect::fromValues(decodeNumberList(tree, LayerRect::defaultValue().values()));
}

} // namespace tandrel
