/*
 * Converts between normalised layout values and canvas rectangles, and builds orientation
 * transforms. Each transform moves a centre to the origin, applies a flip or quarter-turn matrix,
 * and moves the origin to a new centre.
 */
#include "engine/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace tandrel {

namespace {

// On a 1920 × 1080 reference a box value of 1 spans 540 pixels. The unit is zero when either side
// is zero.
double unit(const Rect& reference) {
    return std::min(reference.width, reference.height) / 2;
}

// The linear part of each orientation's turn, (x, y) ↦ (a·x + b·y, c·x + d·y) about the centre.
Transform2D turn(ImageOrientation orientation) {
    // Example: right maps (x, y) to (y, −x). up and any value outside the cases give the identity.
    auto linear = [](double a, double b, double c, double d) {
        return Transform2D({a, b, 0, c, d, 0, 0, 0, 1});
    };
    switch (orientation) {
    case ImageOrientation::upMirrored:
        return linear(-1, 0, 0, 1);
    case ImageOrientation::down:
        return linear(-1, 0, 0, -1);
    case ImageOrientation::downMirrored:
        return linear(1, 0, 0, -1);
    case ImageOrientation::leftMirrored:
        return linear(0, -1, -1, 0);
    case ImageOrientation::right:
        return linear(0, 1, -1, 0);
    case ImageOrientation::rightMirrored:
        return linear(0, 1, 1, 0);
    case ImageOrientation::left:
        return linear(0, -1, 1, 0);
    default:
        return {};
    }
}

// Giving `to` as the centre of the extent with its sides exchanged keeps the lower-left corner of
// the turned picture in place.
Transform2D turnAbout(ImageOrientation orientation, Point from, Point to) {
    return Transform2D::translation(-from.x, -from.y)
        .followedBy(turn(orientation))
        .followedBy(Transform2D::translation(to.x, to.y));
}

} // namespace

Rect exactLayerBoxRect(const LayerRect& box, const Rect& reference) {
    double u = unit(reference);
    // Box y grows downwards, so the box's bottom value sets the lower edge. Example: on 0,0,1920 ×
    // 1080 (u = 540), the box −1…1 on both axes gives x 420, y 0 and size 1080 × 1080.
    return Rect{reference.midX() + box.left * u, reference.midY() - box.bottom * u,
                (box.right - box.left) * u, (box.bottom - box.top) * u};
}

Rect layerBoxRect(const LayerRect& box, const Rect& reference) {
    return exactLayerBoxRect(box, reference).roundedLayout();
}

std::optional<LayerRect> normalizedBox(const Rect& rect, const Rect& reference) {
    double u = unit(reference);
    if (!(u > 0))
        return std::nullopt;
    return LayerRect{-(rect.maxY() - reference.midY()) / u, (rect.minX() - reference.midX()) / u,
                     -(rect.minY() - reference.midY()) / u, (rect.maxX() - reference.midX()) / u};
}

// The bottom margin offsets the origin because image y grows upwards. Example: margins of 0.1 on
// 1000 × 500 give x 100, y 50 and size 800 × 400.
Rect marginRect(const PlayerMargin& m, const Rect& parent) {
    return Rect{parent.x + m.left * parent.width, parent.y + m.bottom * parent.height,
                (1 - (m.left + m.right)) * parent.width, (1 - (m.top + m.bottom)) * parent.height}
        .roundedLayout();
}

// aspectFit scales by the smaller ratio; other modes except stretchFill scale by the larger.
// Example: 400 × 300 into 800 × 800 at 0,0 with aspectFit gives scale 2, size 800 × 600 and origin
// (0, 100).
Rect placedRect(double width, double height, const Rect& target, FillMode mode) {
    double rw = target.width / width, rh = target.height / height;
    double w = target.width, h = target.height;
    if (mode != FillMode::stretchFill) {
        double s = mode == FillMode::aspectFit ? std::min(rw, rh) : std::max(rw, rh);
        w = width * s;
        h = height * s;
    }
    return {std::floor(target.midX() - w / 2), std::floor(target.midY() - h / 2), std::ceil(w), std::ceil(h)};
}

bool isQuarterTurn(ImageOrientation orientation) {
    return int(orientation) >= 5 && int(orientation) <= 8;
}

// Example: a 400 × 300 extent at the origin turned right moves its centre (200, 150) to (150,
// 200), giving a 300 × 400 extent still at the origin.
Transform2D orientationTransform(ImageOrientation orientation, const Rect& extent) {
    if (orientation == ImageOrientation::up || extent.isInfinite())
        return {};
    bool quarter = isQuarterTurn(orientation);
    double w = quarter ? extent.height : extent.width, h = quarter ? extent.width : extent.height;
    return turnAbout(orientation, extent.centre(), {extent.x + w / 2, extent.y + h / 2});
}

Transform2D canvasOrientationTransform(ImageOrientation orientation, const Rect& parent) {
    if (orientation == ImageOrientation::up)
        return {};
    bool quarter = isQuarterTurn(orientation);
    double w = quarter ? parent.height : parent.width, h = quarter ? parent.width : parent.height;
    // Whole-canvas outputs have always turned left-mirrored and right-mirrored the other way
    // round from the image-orientation meaning that boxes use; shows set up on screens rely on
    // that look, so it stays.
    ImageOrientation turned = orientation == ImageOrientation::leftMirrored ? ImageOrientation::rightMirrored
                              : orientation == ImageOrientation::rightMirrored
                                  ? ImageOrientation::leftMirrored
                                  : orientation;
    return turnAbout(turned, parent.centre(), {parent.x + w / 2, parent.y + h / 2});
}

} // namespace tandrel
