/*
 * Rectangle arithmetic in which any width or height that is not positive counts as empty, so
 * intersections and unions of disjoint or reversed spans come back as the default empty rectangle.
 */
#include "engine/image/Rect.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

Rect Rect::fromEdges(double minX, double minY, double maxX, double maxY) {
    // Written as negated comparisons so that NaN edges also give an empty rectangle.
    if (!(maxX > minX) || !(maxY > minY))
        return {};
    return {minX, minY, maxX - minX, maxY - minY};
}

bool Rect::isInfinite() const {
    // Half of huge is the threshold, so the infinite rectangle still counts as infinite after its
    // origin has moved by any finite amount.
    constexpr double edge = huge / 2;
    return minX() <= -edge || minY() <= -edge || maxX() >= edge || maxY() >= edge;
}

bool Rect::contains(const Rect& r) const {
    // Every rectangle, an empty one included, holds an empty rectangle.
    if (r.isEmpty())
        return true;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

Rect Rect::standardized() const {
    Rect r = *this;
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

Rect Rect::intersection(const Rect& o) const {
    if (isEmpty() || o.isEmpty())
        return {};
    return fromEdges(std::max(minX(), o.minX()), std::max(minY(), o.minY()), std::min(maxX(), o.maxX()),
                     std::min(maxY(), o.maxY()));
}

Rect Rect::unionWith(const Rect& o) const {
    if (isEmpty())
        return o.isEmpty() ? Rect{} : o;
    if (o.isEmpty())
        return *this;
    return fromEdges(std::min(minX(), o.minX()), std::min(minY(), o.minY()), std::max(maxX(), o.maxX()),
                     std::max(maxY(), o.maxY()));
}

Rect Rect::roundedLayout() const {
    Rect r = standardized();
    // The origin is floored and the size ceiled separately: x 0.5 with width 2 gives x 0 with
    // width 2.
    return {std::floor(r.x), std::floor(r.y), std::ceil(r.width), std::ceil(r.height)};
}

Rect Rect::integralOut() const {
    // An infinite rectangle is returned unchanged, and an empty one becomes the default empty
    // rectangle.
    if (isEmpty() || isInfinite())
        return isEmpty() ? Rect{} : *this;
    return fromEdges(std::floor(minX()), std::floor(minY()), std::ceil(maxX()), std::ceil(maxY()));
}

} // namespace tandrel
