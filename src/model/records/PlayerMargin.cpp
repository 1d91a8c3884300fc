/*
 * Converts a margin between its four fractions, the shorthand list it is coded as, and the
 * inspector's x, y, width and height box. Decoding checks that each number is finite before
 * expanding the list through fromValues.
 */
#include "model/records/PlayerMargin.h"

#include "model/records/FixedNumberList.h"

namespace tandrel {

PlayerMargin PlayerMargin::fromValues(const std::vector<double>& values) {
    switch (values.size()) {
    case 0:
        return {};
    case 1:
        return {values[0], values[0], values[0], values[0]};
    case 2:
        return {values[0], values[1], values[0], values[1]};
    case 3:
        return {values[0], values[1], values[2], values[1]};
    default:
        return {values[0], values[1], values[2], values[3]};
    }
}

std::vector<double> PlayerMargin::shorthandValues() const {
    // Drops the trailing values fromValues would rebuild. For example, top 0.1, left 0.2, bottom
    // 0.1 and right 0.2 give [0.1, 0.2].
    if (*this == defaultValue())
        return {};
    if (right != left)
        return {top, left, bottom, right};
    if (bottom != top)
        return {top, left, bottom};
    if (top != left)
        return {top, left};
    return {top};
}

std::array<double, 4> PlayerMargin::boxValues(CanvasExtent scale) const {
    // The width is what the side margins leave. Left 0.1 and right 0.2 on width 1000 give x 100
    // and width 700.
    return {left * scale.width, top * scale.height, (1 - right - left) * scale.width,
            (1 - bottom - top) * scale.height};
}

PlayerMargin PlayerMargin::fromBoxValues(const std::vector<double>& values, CanvasExtent scale) {
    double x = values.size() > 0 ? values[0] : 0;
    double y = values.size() > 1 ? values[1] : 0;
    double width = values.size() > 2 ? values[2] : scale.width - x;
    double height = values.size() > 3 ? values[3] : scale.height - y;
    // Inverts boxValues: the far margin is what lies past x plus width. For example, x 100 and
    // width 700 on 1000 give left 0.1 and right 0.2.
    return {.top = y / scale.height,
            .left = x / scale.width,
            .bottom = 1 - (y + height) / scale.height,
            .right = 1 - (x + width) / scale.width};
}

Json Coding<PlayerMargin>::encode(const PlayerMargin& margin) {
    return toTree(margin.shorthandValues());
}

PlayerMargin Coding<PlayerMargin>::decode(const Json& tree) {
    if (!tree.is_array())
        throwTypeMismatch("a list of numbers", tree);
    std::vector<double> values;
    // A list longer than four decodes, but fromValues keeps only its first four numbers.
    for (const auto& element : tree)
        values.push_back(decodeFiniteNumber(element, 0, "margins"));
    return PlayerMargin::fromValues(values);
}

} // namespace tandrel
