#pragma once
// Points and rectangles of the image space: origin at the bottom left, y upwards, in pixels.
// An unbounded image (a constant colour, a clamped image) has an infinite extent.

namespace tandrel {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Edges at or beyond ±huge / 2 count as unbounded; the size of the infinite rectangle stays
    // finite so that its far edges can still be computed.
    static constexpr double huge = 1e300;
    static constexpr Rect infinite() { return {-huge, -huge, 2 * huge, 2 * huge}; }
    // From its corners; a reversed pair gives an empty rectangle.
    static Rect fromEdges(double minX, double minY, double maxX, double maxY);

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point centre() const { return {midX(), midY()}; }

    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    bool isInfinite() const;
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const;

    // Negative sizes turned into positive ones over the same span.
    Rect standardized() const;
    Rect intersection(const Rect& other) const;
    // The smallest rectangle holding both; an empty operand does not count.
    Rect unionWith(const Rect& other) const;
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    // Each of x, y, width and height multiplied by s.
    Rect scaledBy(double s) const { return {x * s, y * s, width * s, height * s}; }
    // Origin rounded down and size rounded up, the rounding layouts use.
    Rect roundedLayout() const;
    // The smallest rectangle with whole-pixel edges that holds this one (infinite edges stay).
    Rect integralOut() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace tandrel
