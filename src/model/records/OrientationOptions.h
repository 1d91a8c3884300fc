#pragma once
// Mirror and rotation flags of a layer or a screen, and the image orientations they give.
// Bits other than the four members survive coding and set operations and change no orientation.
#include "model/foundation/coding/CodingDeclarations.h"

#include <cstdint>
#include <initializer_list>

namespace tandrel {

struct OrientationOptions {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t horizontalMirror = 1;
    static constexpr std::int64_t verticalMirror = 2;
    static constexpr std::int64_t leftRotation = 4;
    static constexpr std::int64_t rightRotation = 8;

    constexpr OrientationOptions() = default;
    constexpr explicit OrientationOptions(std::int64_t raw) : rawValue(raw) {}
    // The union of the listed members.
    constexpr OrientationOptions(std::initializer_list<std::int64_t> members) {
        for (auto member : members)
            rawValue |= member;
    }

    constexpr bool empty() const { return rawValue == 0; }
    // All bits of `other` are present.
    constexpr bool contains(OrientationOptions other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isDisjoint(OrientationOptions other) const { return (rawValue & other.rawValue) == 0; }
    constexpr void insert(OrientationOptions other) { rawValue |= other.rawValue; }
    constexpr void remove(OrientationOptions other) { rawValue &= ~other.rawValue; }

    friend constexpr OrientationOptions operator|(OrientationOptions a, OrientationOptions b) {
        return OrientationOptions(a.rawValue | b.rawValue);
    }
    friend constexpr OrientationOptions operator&(OrientationOptions a, OrientationOptions b) {
        return OrientationOptions(a.rawValue & b.rawValue);
    }
    friend constexpr OrientationOptions operator^(OrientationOptions a, OrientationOptions b) {
        return OrientationOptions(a.rawValue ^ b.rawValue);
    }
    friend constexpr OrientationOptions operator-(OrientationOptions a, OrientationOptions b) {
        return OrientationOptions(a.rawValue & ~b.rawValue);
    }
    friend constexpr bool operator==(OrientationOptions, OrientationOptions) = default;
};

// The eight image orientations, by their stored raw values 1 to 8.
enum class ImageOrientation : int {
    up = 1,
    upMirrored = 2,
    down = 3,
    downMirrored = 4,
    leftMirrored = 5,
    right = 6,
    rightMirrored = 7,
    left = 8,
};

constexpr int intValue(ImageOrientation orientation) {
    return int(orientation);
}

// The options applied to `start` in the order horizontal mirror, vertical mirror, right
// rotation, left rotation. A value outside 1 to 8 is returned unchanged.
ImageOrientation applyingOrientationOptions(OrientationOptions options,
                                            ImageOrientation start = ImageOrientation::up);

// The inspector steps; each replaces the orientation in place (values outside 1 to 8 stay).
void mirrorHorizontally(ImageOrientation& orientation);
void mirrorVertically(ImageOrientation& orientation);
void rotateLeft(ImageOrientation& orientation);
void rotateRight(ImageOrientation& orientation);

template <> struct Coding<OrientationOptions> {
    static Json encode(OrientationOptions options);
    static OrientationOptions decode(const Json& tree);
};

} // namespace tandrel
