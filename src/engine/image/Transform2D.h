#pragma once
// A plane transform in homogeneous coordinates: affine transforms and the perspective maps of a
// four-corner plane. A point p maps to (m·(p, 1)) divided by its third component.

#include "engine/image/Rect.h"

#include <array>
#include <optional>

namespace tandrel {

class Transform2D {
public:
    // Row-major 3 × 3 matrix acting on column vectors (x, y, 1).
    using Matrix = std::array<double, 9>;

    Transform2D() = default;
    explicit Transform2D(const Matrix& m) : m_(m) {}

    static Transform2D translation(double tx, double ty);
    static Transform2D scale(double sx, double sy);
    // Counter-clockwise by `radians` (y upwards).
    static Transform2D rotation(double radians);
    // The perspective map that takes the corners of `from` to the four given points (the
    // corners' order: top left, top right, bottom right, bottom left, y upwards); nothing when the
    // points are degenerate.
    static std::optional<Transform2D> quadMap(const Rect& from, Point topLeft, Point topRight,
                                              Point bottomRight, Point bottomLeft);

    // `after ∘ this`: this transform first, then `after`.
    Transform2D followedBy(const Transform2D& after) const;
    std::optional<Transform2D> inverted() const;

    // Nothing for a point sent to or behind the horizon.
    std::optional<Point> apply(Point p) const;
    // The bounding box of the mapped rectangle; infinite when the rectangle is or when part of it
    // crosses the horizon.
    Rect mapBounds(const Rect& r) const;

    bool isIdentity() const;
    bool isAffine() const { return m_[6] == 0 && m_[7] == 0 && m_[8] == 1; }
    // A whole-pixel translation: resampling through it is exact.
    bool isIntegerTranslation() const;
    const Matrix& matrix() const { return m_; }

    friend bool operator==(const Transform2D&, const Transform2D&) = default;

private:
    Matrix m_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace tandrel
