/*
 * Builds a white-balance matrix. Two white points are found on the Planckian locus and shifted
 * along its normal by the tint. The code adapts between them with a per-cone gain in Bradford
 * space, then conjugates that into linear sRGB. It also folds a gamma curve's channels into the
 * three vectors of the final colour kernel.
 */
#include "engine/ColorAdjustments.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

using Mat3 = std::array<double, 9>;
using Vec3 = std::array<double, 3>;

// A row-major 3 × 3 product; element (i, j) sits at i × 3 + j.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

Vec3 times(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3 inverse(const Mat3& m) {
    double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8], c2 = m[3] * m[7] - m[4] * m[6];
    // The adjugate divided by the determinant, which is expanded along the first row with the
    // cofactors c0, c1 and c2.
    double k = 1 / (m[0] * c0 + m[1] * c1 + m[2] * c2);
    return {c0 * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
            c1 * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
            c2 * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
}

// Row-major; when applied with times, its middle row gives luminance Y.
constexpr Mat3 linearSrgbToXyz{0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                               0.0721750, 0.0193339, 0.1191920, 0.9503041};
constexpr Mat3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

// CIE 1960 (u, v) of a black body (rational approximation, 1 000 to 15 000 K and a little beyond).
std::array<double, 2> planckianUv(double t) {
    double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
               (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
               (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    return {u, v};
}

// XYZ of the white of (temperature, tint), Y = 1.
Vec3 whitePoint(double temperature, double tint) {
    // Out-of-range inputs are clamped first, so 30 000 K is treated as 25 000 K.
    double t = std::clamp(temperature, 1000.0, 25000.0);
    auto [u, v] = planckianUv(t);
    // A central difference over ±1 K gives the locus's tangent; the normal below is (dv, −du) made
    // unit length.
    auto before = planckianUv(t - 1), after = planckianUv(t + 1);
    double du = after[0] - before[0], dv = after[1] - before[1];
    double length = std::hypot(du, dv);
    // Normal to the locus pointing to the green side: a positive tint is a greener light, whose
    // correction turns the picture towards magenta (as photo editors' tint does).
    double nu = dv / length, nv = -du / length;
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
    // Tint is scaled to a uv distance: a tint of 30 moves the white 0.01 along the normal.
    double offset = tint / 3000;
    u += nu * offset;
    v += nv * offset;
    // Converts CIE 1960 uv to xy, then xy to XYZ scaled so that Y = 1.
    double d = 2 * u - 8 * v + 4;
    double x = 3 * u / d, y = 2 * v / d;
    return {x / y, 1, (1 - x - y) / y};
}

} // namespace

std::array<float, 9> temperatureAndTintMatrix(double temperature, double tint, double targetTemperature,
                                              double targetTint) {
    Vec3 source = times(bradford, whitePoint(temperature, tint));
    Vec3 target = times(bradford, whitePoint(targetTemperature, targetTint));
    // The per-cone gain from source white to target white; equal whites give the identity.
    Mat3 gain{target[0] / source[0], 0, 0, 0, target[1] / source[1], 0, 0, 0, target[2] / source[2]};
    Mat3 adaptation = multiply(inverse(bradford), multiply(gain, bradford));
    // Conjugating by the sRGB-to-XYZ matrix makes the adaptation act on linear sRGB; when
    // temperature and tint equal their targets, the result is the identity up to rounding.
    Mat3 m = multiply(inverse(linearSrgbToXyz), multiply(adaptation, linearSrgbToXyz));
    std::array<float, 9> result;
    std::transform(m.begin(), m.end(), result.begin(), [](double v) { return float(v); });
    return result;
}

FinalColorVectors finalColorParameters(const GammaCurve& curve) {
    FinalColorVectors vectors;
    const GammaValues* channels[3] = {&curve.red, &curve.green, &curve.blue};
    for (int i = 0; i < 3; ++i) {
        // Index 0, 1 and 2 of each vector are red, green and blue, in the order of channels.
        GammaValues c = *channels[i];
        c.combine(curve.master);
        vectors.curvePow[std::size_t(i)] = c.middle;
        vectors.curveMul[std::size_t(i)] = c.white - c.black;
        vectors.curveAdd[std::size_t(i)] = c.black;
    }
    return vectors;
}

} // namespace tandrel
