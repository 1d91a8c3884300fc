#pragma once
// One video mode of a player's display. Only carried, compared, sorted and described here: no
// display mode is ever read from or set on a display.
#include "model/foundation/coding/CodingDeclarations.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tandrel {

struct DisplayMode {
    static constexpr std::uint32_t interlacedFlag = 0x40;

    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double refreshRate = 0; // hertz; 0 when the display reports none
    std::uint32_t ioFlags = 0;
    std::int64_t width = 0; // points
    std::int64_t height = 0;

    bool isInterlaced() const { return (ioFlags & interlacedFlag) != 0; }
    bool isHiDPI() const { return width < pixelWidth || height < pixelHeight; }

    // Equal sizes and rates, and the same interlacing; other flag bits are ignored.
    friend bool operator==(const DisplayMode& a, const DisplayMode& b);
    // Best first: larger pixel sizes, then smaller point sizes (denser HiDPI), then higher
    // rates, then smaller flags. Two equal modes may still be ordered by their other flags.
    friend bool operator<(const DisplayMode& a, const DisplayMode& b);
    friend bool operator>(const DisplayMode& a, const DisplayMode& b) { return b < a; }
    friend bool operator<=(const DisplayMode& a, const DisplayMode& b) { return !(b < a); }
    friend bool operator>=(const DisplayMode& a, const DisplayMode& b) { return !(a < b); }

    // "1920×1080 @ 60 Hz (960×540 HiDPI)", "1920×1080 @ 59.94 Hz interlaced".
    std::string description() const;
    std::size_t hash() const;
};

// An unkeyed list: pixel width, pixel height, rate, flags, then the point size only when it
// differs from the pixel size. The point size is optional on reading and never fails it.
template <> struct Coding<DisplayMode> {
    static Json encode(const DisplayMode& mode);
    static DisplayMode decode(const Json& tree);
};

} // namespace tandrel

template <> struct std::hash<tandrel::DisplayMode> {
    std::size_t operator()(const tandrel::DisplayMode& mode) const { return mode.hash(); }
};
