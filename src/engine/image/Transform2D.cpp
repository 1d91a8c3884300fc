/*
 * Builds, composes, inverts and applies 3 × 3 homogeneous matrices. quadMap chains an affine map
 * from a rectangle to the unit square with a perspective map from the square to four points.
 * mapBounds sends the four corners through apply() and falls back to the infinite rectangle as
 * soon as any corner lands at or behind the horizon.
 */
#include "engine/image/Transform2D.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

Transform2D Transform2D::translation(double tx, double ty) {
    return Transform2D({1, 0, tx, 0, 1, ty, 0, 0, 1});
}

Transform2D Transform2D::scale(double sx, double sy) {
    return Transform2D({sx, 0, 0, 0, sy, 0, 0, 0, 1});
}

Transform2D Transform2D::rotation(double radians) {
    double c = std::cos(radians);
    double s = std::sin(radians);
    // Quarter turns land exactly on whole numbers so that orientation maps stay exact.
    auto snap = [](double v) {
        return std::abs(v) < 1e-12 ? 0.0 : std::abs(std::abs(v) - 1) < 1e-12 ? std::round(v) : v;
    };
    c = snap(c);
    s = snap(s);
    return Transform2D({c, -s, 0, s, c, 0, 0, 0, 1});
}

namespace {

// The projective map of the unit square's corners (0,0), (1,0), (1,1), (0,1) onto p0..p3.
std::optional<Transform2D::Matrix> squareToQuad(Point p0, Point p1, Point p2, Point p3) {
    // sx and sy are both zero exactly when p0 + p2 = p1 + p3, that is for a parallelogram; then g
    // and h stay 0 and the map is affine.
    double sx = p0.x - p1.x + p2.x - p3.x;
    double sy = p0.y - p1.y + p2.y - p3.y;
    double g = 0, h = 0;
    if (sx != 0 || sy != 0) {
        double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dy1 = p1.y - p2.y, dy2 = p3.y - p2.y;
        // The cross product of the two edges meeting at p2; it is zero when they are parallel, and
        // then g and h cannot be solved for.
        double det = dx1 * dy2 - dx2 * dy1;
        if (det == 0 || !std::isfinite(det))
            return std::nullopt;
        g = (sx * dy2 - dx2 * sy) / det;
        h = (dx1 * sy - sx * dy1) / det;
    }
    Transform2D::Matrix m{p1.x - p0.x + g * p1.x,
                          p3.x - p0.x + h * p3.x,
                          p0.x,
                          p1.y - p0.y + g * p1.y,
                          p3.y - p0.y + h * p3.y,
                          p0.y,
                          g,
                          h,
                          1};
    // Nearly degenerate corners can overflow to infinity or NaN; such a matrix is refused here
    // rather than returned.
    for (double v : m)
        if (!std::isfinite(v))
            return std::nullopt;
    return m;
}

} // namespace

std::optional<Transform2D> Transform2D::quadMap(const Rect& from, Point topLeft, Point topRight,
                                                Point bottomRight, Point bottomLeft) {
    if (from.isEmpty() || from.isInfinite())
        return std::nullopt;
    // The unit square's corners (0,0), (1,0), (1,1) and (0,1) are, with y upwards, bottom left,
    // bottom right, top right and top left, so the caller's corners are passed in that order.
    auto quad = squareToQuad(bottomLeft, bottomRight, topRight, topLeft);
    if (!quad)
        return std::nullopt;
    // Translate, then scale: the rectangle (10, 20, 100, 50) maps onto the unit square, and its
    // corner (110, 70) lands on (1, 1).
    Transform2D toUnit = translation(-from.x, -from.y).followedBy(scale(1 / from.width, 1 / from.height));
    Transform2D result = toUnit.followedBy(Transform2D(*quad));
    // A map with no inverse folds the rectangle flat, so it is refused as degenerate.
    if (!result.inverted())
        return std::nullopt;
    return result;
}

Transform2D Transform2D::followedBy(const Transform2D& after) const {
    const Matrix& a = after.m_;
    const Matrix& b = m_;
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return Transform2D(r);
}

std::optional<Transform2D> Transform2D::inverted() const {
    const Matrix& m = m_;
    double c00 = m[4] * m[8] - m[5] * m[7];
    double c01 = m[5] * m[6] - m[3] * m[8];
    double c02 = m[3] * m[7] - m[4] * m[6];
    double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (det == 0 || !std::isfinite(det))
        return std::nullopt;
    double k = 1 / det;
    // The adjugate divided by the determinant; c00, c01 and c02 are reused as the first column.
    Matrix r{c00 * k, (m[2] * m[7] - m[1] * m[8]) * k, (m[1] * m[5] - m[2] * m[4]) * k,
             c01 * k, (m[0] * m[8] - m[2] * m[6]) * k, (m[2] * m[3] - m[0] * m[5]) * k,
             c02 * k, (m[1] * m[6] - m[0] * m[7]) * k, (m[0] * m[4] - m[1] * m[3]) * k};
    // Rounding in the cofactors could leave tiny perspective terms in the inverse; forcing the
    // bottom row keeps isAffine() true for it.
    if (isAffine()) {
        // Keep affine inverses exactly affine.
        r[6] = r[7] = 0;
        r[8] = 1;
    }
    return Transform2D(r);
}

std::optional<Point> Transform2D::apply(Point p) const {
    double w = m_[6] * p.x + m_[7] * p.y + m_[8];
    // A w of zero or less, or NaN, puts the point on or behind the horizon, where the division
    // would flip the point or blow it up.
    if (!(w > 0))
        return std::nullopt;
    return Point{(m_[0] * p.x + m_[1] * p.y + m_[2]) / w, (m_[3] * p.x + m_[4] * p.y + m_[5]) / w};
}

Rect Transform2D::mapBounds(const Rect& r) const {
    if (r.isEmpty())
        return {};
    if (r.isInfinite())
        return Rect::infinite();
    Point corners[4] = {
        {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    // The bounds start inverted, so the first corner sets all four of them.
    double x0 = Rect::huge, y0 = Rect::huge, x1 = -Rect::huge, y1 = -Rect::huge;
    for (Point c : corners) {
        auto q = apply(c);
        if (!q)
            return Rect::infinite();
        x0 = std::min(x0, q->x);
        y0 = std::min(y0, q->y);
        x1 = std::max(x1, q->x);
        y1 = std::max(y1, q->y);
    }
    return Rect::fromEdges(x0, y0, x1, y1);
}

bool Transform2D::isIdentity() const {
    // The comparison is exact, so a matrix that differs from the identity only by rounding does
    // not count as the identity.
    return m_ == Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
}

bool Transform2D::isIntegerTranslation() const {
    // Both translation terms must equal their floor: 3.0 passes and 2.5 does not.
    return m_[0] == 1 && m_[1] == 0 && m_[3] == 0 && m_[4] == 1 && isAffine() && m_[2] == std::floor(m_[2]) &&
           m_[5] == std::floor(m_[5]);
}

} // namespace tandrel
