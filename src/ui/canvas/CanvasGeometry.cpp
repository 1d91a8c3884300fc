/*
 * Free functions in drawable pixels that the editor chains together: `edgesAt` turns a hover point
 * into an edge mask, `cursorFor` shows it, and `draggedRect` applies it to a start box at each
 * drag step. Hit tests count only rectangle-mode items and use a band `editingTolerance` wide
 * inside and around a box's border. `itemAtPoint` ranks hits in three passes: selected layers in
 * the band, then any item containing the point, then the last non-layer as the fallback.
 */
#include "ui/canvas/CanvasGeometry.h"

#include <algorithm>

namespace tandrel {

namespace {

// The smallest box a drag leaves, so that a stored box never has zero or negative size.
constexpr double smallestBoxSide = 1.0;

// Points on the border count as inside, so a point exactly on the inner band's edge takes the
// whole box.
bool inClosedRect(const Rect& rect, Point point) {
    return point.x >= rect.minX() && point.x <= rect.maxX() && point.y >= rect.minY() &&
           point.y <= rect.maxY();
}

// Moves the interval [low, high] by `delta`, kept inside [floor, ceiling] when it fits there.
void translateWithin(double& low, double& high, double delta, std::optional<double> floor,
                     std::optional<double> ceiling) {
    // With the interval 100..300 inside 0..320, a delta of 50 is clamped to the range [-100, 20],
    // giving 120..320. An interval wider than the bounds, or a missing bound, takes the delta
    // unclamped.
    if (floor && ceiling && high - low <= *ceiling - *floor)
        delta = std::clamp(delta, *floor - low, *ceiling - high);
    low += delta;
    high += delta;
}

} // namespace

bool containsPoint(const LayoutEditing& item, Point point) {
    return item.editingMode() == LayoutEditing::EditingMode::rectangle && item.layoutRect().contains(point);
}

// With the tolerance of 8, a box spanning 100..300 accepts points from 92 to 308.
bool nearlyContainsPoint(const LayoutEditing& item, Point point) {
    return item.editingMode() == LayoutEditing::EditingMode::rectangle &&
           item.layoutRect().insetBy(-editingTolerance, -editingTolerance).contains(point);
}

std::shared_ptr<LayoutEditing> itemAtPoint(const EditingItems& items, const EditingItems& selected,
                                           Point point) {
    // A selected layer counts only while it is still among `items`, so a selection left from other
    // items is ignored.
    for (const auto& item : selected)
        if (item->isLayer() && std::find(items.begin(), items.end(), item) != items.end() &&
            nearlyContainsPoint(*item, point))
            return item;
    for (const auto& item : items)
        if (containsPoint(*item, point))
            return item;
    // Scanning from the end finds the canvas, which the delegate lists last.
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if (!(*item)->isLayer())
            return *item;
    return nullptr;
}

bool isEditable(const LayoutEditing& item, bool playerView) {
    if (!item.isLayer())
        return playerView;
    // A skewed layer counts as editable here; only a layer whose mode is `none` does not.
    return item.editingMode() != LayoutEditing::EditingMode::none;
}

ResizeEdges edgesAt(const Rect& box, Point point) {
    const Rect inner = box.insetBy(editingTolerance, editingTolerance);
    const Rect outer = box.insetBy(-editingTolerance, -editingTolerance);
    // With the box (100,100)-(300,200), the inner box is 108..292 by 108..192 and the outer box is
    // 92..308 by 92..208. The point (150,150) and the point (50,50) both give `wholeBox`; (95,150)
    // gives `left`; (95,205) gives `left` plus `top`, since y grows upward.
    if (inClosedRect(inner, point) || !inClosedRect(outer, point))
        return wholeBox;
    ResizeEdges edges = 0;
    if (point.x < inner.minX())
        edges |= left;
    if (point.x > inner.maxX())
        edges |= right;
    if (point.y < inner.minY())
        edges |= bottom;
    if (point.y > inner.maxY())
        edges |= top;
    return edges;
}

CanvasCursor cursorFor(ResizeEdges edges) {
    switch (edges) {
    case top:
    case bottom:
        return CanvasCursor::resizeNS;
    case left:
    case right:
        return CanvasCursor::resizeEW;
    case top | left:
    case bottom | right:
        return CanvasCursor::resizeNWSE;
    case bottom | left:
    case top | right:
        return CanvasCursor::resizeNESW;
    // The empty mask, `wholeBox` and any other combination show the arrow.
    default:
        return CanvasCursor::arrow;
    }
}

Rect draggedRect(const Rect& start, ResizeEdges edges, double dx, double dy,
                 const std::optional<Rect>& bounds) {
    double minX = start.minX(), minY = start.minY(), maxX = start.maxX(), maxY = start.maxY();
    // The member pointer picks one edge of `bounds`, or none when there are no bounds, so
    // `translateWithin` runs unclamped.
    auto limit = [&](double (Rect::*edge)() const) {
        return bounds ? std::optional((*bounds.*edge)()) : std::nullopt;
    };
    if (edges == wholeBox) {
        translateWithin(minX, maxX, dx, limit(&Rect::minX), limit(&Rect::maxX));
        translateWithin(minY, maxY, dy, limit(&Rect::minY), limit(&Rect::maxY));
        return Rect::fromEdges(minX, minY, maxX, maxY);
    }
    auto clampedTo = [&](double value, double low, double high) {
        return bounds ? std::clamp(value, low, high) : value;
    };
    // The zeros are never used: `clampedTo` ignores its limits when there are no bounds.
    const double lowX = bounds ? bounds->minX() : 0, highX = bounds ? bounds->maxX() : 0;
    const double lowY = bounds ? bounds->minY() : 0, highY = bounds ? bounds->maxY() : 0;
    // With `minX` 100 and `maxX` 300, a right edge dragged by -250 would land at 50 but stops at
    // 101.
    if (edges & right)
        maxX = std::max(clampedTo(maxX + dx, lowX, highX), minX + smallestBoxSide);
    if (edges & left)
        minX = std::min(clampedTo(minX + dx, lowX, highX), maxX - smallestBoxSide);
    if (edges & top)
        maxY = std::max(clampedTo(maxY + dy, lowY, highY), minY + smallestBoxSide);
    if (edges & bottom)
        minY = std::min(clampedTo(minY + dy, lowY, highY), maxY - smallestBoxSide);
    return Rect::fromEdges(minX, minY, maxX, maxY);
}

} // namespace tandrel
