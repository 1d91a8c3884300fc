#pragma once
// Per-pixel colour operations of an image recipe. They act on straight (unpremultiplied) colour;
// a run of them is applied in one pass. Parameters are single precision, as the GPU uses them.

#include <array>
#include <cstdint>

namespace tandrel {

enum class ColorOpKind : std::uint8_t {
    toLinear,      // working space (sRGB-encoded) to extended linear sRGB
    toWorking,     // extended linear sRGB back to the working space
    opacity,       // alpha × k (premultiplied colour and alpha alike)
    chromaKey,     // colour-cube key lookup
    matrix,        // 3 × 3 colour matrix
    vibrance,      // saturation raised more for muted colours than for vivid ones
    colorControls, // saturation, brightness, contrast
    finalColor,    // per channel: add + mul × c^pow, alpha kept
};

enum class KeyColor : std::uint8_t { green, blue };

struct ColorOp {
    ColorOpKind kind = ColorOpKind::opacity;
    std::array<float, 9> params{};

    static ColorOp toLinear() { return {ColorOpKind::toLinear, {}}; }
    static ColorOp toWorking() { return {ColorOpKind::toWorking, {}}; }
    static ColorOp opacity(float k) { return {ColorOpKind::opacity, {k}}; }
    static ColorOp chromaKey(KeyColor key) { return {ColorOpKind::chromaKey, {float(key)}}; }
    // Row-major, acting on the column (r, g, b).
    static ColorOp matrix(const std::array<float, 9>& m) { return {ColorOpKind::matrix, m}; }
    static ColorOp vibrance(float amount) { return {ColorOpKind::vibrance, {amount}}; }
    static ColorOp colorControls(float saturation, float brightness, float contrast) {
        return {ColorOpKind::colorControls, {saturation, brightness, contrast}};
    }
    static ColorOp finalColor(const std::array<float, 3>& pow, const std::array<float, 3>& mul,
                              const std::array<float, 3>& add) {
        return {ColorOpKind::finalColor,
                {pow[0], pow[1], pow[2], mul[0], mul[1], mul[2], add[0], add[1], add[2]}};
    }

    KeyColor keyColor() const { return KeyColor(int(params[0])); }
    // A conversion immediately undone by this one (linear and back, or back and forth).
    bool cancels(const ColorOp& previous) const {
        return (kind == ColorOpKind::toLinear && previous.kind == ColorOpKind::toWorking) ||
               (kind == ColorOpKind::toWorking && previous.kind == ColorOpKind::toLinear);
    }
    // Scaling alpha commutes with interpolation, so it may be applied after a resampling.
    bool commutesWithResampling() const { return kind == ColorOpKind::opacity; }

    friend bool operator==(const ColorOp&, const ColorOp&) = default;
};

} // namespace tandrel
