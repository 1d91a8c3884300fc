#pragma once
// The colour cubes of the green and blue keys: 64 × 64 × 64 entries mapping a colour to a colour
// and opacity. Colours of the key hue band become transparent and grey, ramps on each side fade
// opacity and saturation back in, and dark or unsaturated colours are spared.

#include "engine/image/ColorOp.h"

#include <array>
#include <vector>

namespace tandrel {

inline constexpr int chromaKeyCubeDimension = 64;

// The mapped colour of (r, g, b) in 0…1: premultiplied red, green, blue and alpha.
std::array<double, 4> chromaKeyMapping(KeyColor key, double r, double g, double b);

// The whole table, red index fastest, then green, then blue; four floats per entry, premultiplied.
// Computed once per key colour and kept.
const std::vector<float>& chromaKeyCube(KeyColor key);

} // namespace tandrel
