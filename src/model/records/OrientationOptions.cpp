/*
 * Maps the eight image orientations through lookup tables indexed by raw value minus one.
 * applyingOrientationOptions folds the set bits of an options value over a starting orientation.
 * orientationOptions gives the stored value that rebuilds an orientation from up. The step
 * functions apply one mirror or rotation in place. Values outside 1 to 8 pass through every lookup
 * unchanged, and coding stores the options as their raw integer.
 */
#include "model/records/OrientationOptions.h"
#include "model/foundation/coding/Coding.h"
#include "model/records/OrientationStorage.h"

#include <array>

namespace tandrel {
namespace {

// Orientation 1 to 8 mapped through a table indexed by raw value - 1.
using OrientationTable = std::array<int, 8>;

// For example, raw 6 through rotateLeftStep reads table[5], which is 3. The range check keeps an
// out-of-range value from indexing past the table.
ImageOrientation mapped(ImageOrientation orientation, const OrientationTable& table) {
    int raw = int(orientation);
    if (raw < 1 || raw > 8)
        return orientation;
    return ImageOrientation(table[std::size_t(raw - 1)]);
}

// Tables of the option bits (each its own inverse).
constexpr OrientationTable horizontalMirrorBit{2, 1, 4, 3, 8, 7, 6, 5};
constexpr OrientationTable verticalMirrorBit{4, 3, 2, 1, 6, 5, 8, 7};
constexpr OrientationTable rightRotationBit{8, 5, 6, 7, 2, 3, 4, 1};
constexpr OrientationTable leftRotationBit{6, 7, 8, 5, 4, 1, 2, 3};

// Tables of the inspector steps; the mirrors differ from the option bits for 5 to 8.
constexpr OrientationTable mirrorHorizontallyStep{2, 1, 4, 3, 6, 5, 8, 7};
constexpr OrientationTable mirrorVerticallyStep{4, 3, 2, 1, 8, 7, 6, 5};
constexpr OrientationTable rotateLeftStep{6, 7, 8, 5, 2, 3, 4, 1};
constexpr OrientationTable rotateRightStep{8, 5, 6, 7, 4, 1, 2, 3};

} // namespace

OrientationOptions orientationOptions(ImageOrientation orientation) {
    // Each entry is the options whose bits, applied to up, land on that orientation. Down (3)
    // stores 3, both mirrors: horizontal takes 1 to 2, then vertical takes 2 to 3.
    constexpr std::array<std::int64_t, 8> options{0, 1, 3, 2, 6, 4, 10, 8};
    const int raw = int(orientation);
    return OrientationOptions(raw < 1 || raw > 8 ? 0 : options[std::size_t(raw - 1)]);
}

ImageOrientation applyingOrientationOptions(OrientationOptions options, ImageOrientation start) {
    // Bits are applied in this fixed order, each through its own table. Bits outside the four
    // members match no entry and change nothing.
    constexpr std::pair<std::int64_t, const OrientationTable*> steps[] = {
        {OrientationOptions::horizontalMirror, &horizontalMirrorBit},
        {OrientationOptions::verticalMirror, &verticalMirrorBit},
        {OrientationOptions::rightRotation, &rightRotationBit},
        {OrientationOptions::leftRotation, &leftRotationBit},
    };
    ImageOrientation result = start;
    for (const auto& [bit, table] : steps)
        if (options.rawValue & bit)
            result = mapped(result, *table);
    return result;
}

// For 5 to 8 the step tables differ from the option bits of the same name. Mirroring 5
// horizontally gives 6 as a step but 8 as an option bit.
void mirrorHorizontally(ImageOrientation& orientation) {
    orientation = mapped(orientation, mirrorHorizontallyStep);
}
void mirrorVertically(ImageOrientation& orientation) {
    orientation = mapped(orientation, mirrorVerticallyStep);
}
void rotateLeft(ImageOrientation& orientation) {
    orientation = mapped(orientation, rotateLeftStep);
}
void rotateRight(ImageOrientation& orientation) {
    orientation = mapped(orientation, rotateRightStep);
}

// The whole raw value is written, bits outside the four members included.
Json Coding<OrientationOptions>::encode(OrientationOptions options) {
    return options.rawValue;
}

OrientationOptions Coding<OrientationOptions>::decode(const Json& tree) {
    return OrientationOptions(Coding<std::int64_t>::decode(tree));
}

} // namespace tandrel
