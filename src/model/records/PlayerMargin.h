#pragma once
// The margin box of a screen: four fractions measured inwards from each edge (top and bottom of
// the height, left and right of the width). Coded as a CSS-like shorthand list of one to four
// numbers, the empty list meaning no margins.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/records/EditorScale.h"

#include <array>
#include <vector>

namespace tandrel {

struct PlayerMargin {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    static PlayerMargin defaultValue() { return {}; }

    friend bool operator==(const PlayerMargin&, const PlayerMargin&) = default;

    // From a shorthand list: [a] all four, [a, b] vertical and horizontal, [a, b, c] top,
    // horizontal, bottom, [a, b, c, d] top, left, bottom, right; more values are ignored.
    static PlayerMargin fromValues(const std::vector<double>& values);
    // The shortest list fromValues turns back into this margin.
    std::vector<double> shorthandValues() const;

    // The inspector's box: x, y, width, height in pixels (or fractions).
    std::array<double, 4> boxValues(CanvasExtent scale) const;
    // From up to four box numbers; a missing x or y is 0, a missing size reaches the far edge.
    static PlayerMargin fromBoxValues(const std::vector<double>& values, CanvasExtent scale);
};

// A margin read from outside must hold finite numbers; anything else fails the record.
template <> struct Coding<PlayerMargin> {
    static Json encode(const PlayerMargin& margin);
    static PlayerMargin decode(const Json& tree);
};

} // namespace tandrel
