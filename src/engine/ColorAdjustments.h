#pragma once
// Colour maths computed once per setting on the CPU and handed to the GPU as parameters.

#include "model/records/GammaCurve.h"

#include <array>

namespace tandrel {

// The linear-sRGB matrix that takes the white of a light of (temperature in kelvin, tint) to the
// white of (targetTemperature, targetTint): a Bradford adaptation between the two white points,
// found on the Planckian locus and moved across it by the tint (positive towards green, so that
// a positive tint turns the picture magenta).
// Temperatures are held in 1 000 … 25 000 K.
std::array<float, 9> temperatureAndTintMatrix(double temperature, double tint,
                                              double targetTemperature = 6500, double targetTint = 0);

// The final colour kernel's vectors, per channel out = add + mul × c^pow: each colour channel of
// the curve combined with the master channel, then pow = middle, mul = white − black,
// add = black. Single precision.
struct FinalColorVectors {
    std::array<float, 3> curvePow{1, 1, 1};
    std::array<float, 3> curveMul{1, 1, 1};
    std::array<float, 3> curveAdd{0, 0, 0};
    friend bool operator==(const FinalColorVectors&, const FinalColorVectors&) = default;
};
FinalColorVectors finalColorParameters(const GammaCurve& curve);

} // namespace tandrel
