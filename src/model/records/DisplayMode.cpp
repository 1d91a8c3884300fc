/*
 * Gives display modes their equality, best-first order, hash and readable text, and codes them as
 * an unkeyed list. Equality and hash look only at sizes, rate and the interlaced bit, so equal
 * modes hash alike, while the order also breaks ties on the whole flag word. Decoding needs the
 * first four elements and reads the point size leniently, falling back to the pixel size.
 */
#include "model/records/DisplayMode.h"
#include "model/foundation/coding/Coding.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace tandrel {

bool operator==(const DisplayMode& a, const DisplayMode& b) {
    return a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight && a.width == b.width &&
           a.height == b.height && a.refreshRate == b.refreshRate && a.isInterlaced() == b.isInterlaced();
}

bool operator<(const DisplayMode& a, const DisplayMode& b) {
    // Larger pixel sizes sort first, so a 3840-wide mode comes before a 1920-wide one.
    if (a.pixelWidth != b.pixelWidth)
        return a.pixelWidth > b.pixelWidth;
    if (a.pixelHeight != b.pixelHeight)
        return a.pixelHeight > b.pixelHeight;
    // With equal pixel sizes the smaller point size is the denser HiDPI mode: 1920×1080 pixels at
    // 960×540 points sorts before the same pixels at 1920×1080 points.
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    // A NaN rate differs from every rate but never comes first.
    if (a.refreshRate != b.refreshRate)
        return a.refreshRate > b.refreshRate;
    return a.ioFlags < b.ioFlags;
}

std::size_t DisplayMode::hash() const {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    combine(std::hash<std::int64_t>{}(pixelWidth));
    combine(std::hash<std::int64_t>{}(pixelHeight));
    combine(std::hash<std::int64_t>{}(width));
    combine(std::hash<std::int64_t>{}(height));
    combine(std::hash<double>{}(refreshRate == 0 ? 0.0 : refreshRate)); // -0 hashes as +0
    // Only the interlaced bit is hashed, in step with operator==, which ignores the other flag
    // bits.
    combine(std::hash<bool>{}(isInterlaced()));
    return seed;
}

std::string DisplayMode::description() const {
    // Stays "?" when the rate is zero, negative or NaN, since none of these passes refreshRate >
    // 0.
    char rate[64] = "?";
    // A rate too large to test for a fraction (or infinite) is printed without decimals.
    if (refreshRate > 0 && std::isfinite(refreshRate))
        std::snprintf(rate, sizeof rate, refreshRate == std::trunc(refreshRate) ? "%.0f" : "%.2f",
                      refreshRate);
    else if (refreshRate > 0)
        std::snprintf(rate, sizeof rate, "%s", "∞");
    std::string text = std::to_string(pixelWidth) + "×" + std::to_string(pixelHeight) + " @ " + rate + " Hz";
    if (isHiDPI())
        text += " (" + std::to_string(width) + "×" + std::to_string(height) + " HiDPI)";
    if (isInterlaced())
        text += " interlaced";
    return text;
}

Json Coding<DisplayMode>::encode(const DisplayMode& mode) {
    Json out = Json::array({mode.pixelWidth, mode.pixelHeight, mode.refreshRate, mode.ioFlags});
    // The point size is written only as a pair: a 1920×1080 mode at 960×540 points encodes as
    // [1920, 1080, rate, flags, 960, 540].
    if (mode.width != mode.pixelWidth || mode.height != mode.pixelHeight) {
        out.push_back(mode.width);
        out.push_back(mode.height);
    }
    return out;
}

namespace {

// The optional trailing point size: an unreadable element counts as missing.
std::optional<std::int64_t> optionalElement(const Json& list, std::size_t index) {
    if (index >= list.size())
        return std::nullopt;
    try {
        // A wrongly typed element becomes a missing one, so decoding falls back to the pixel size
        // instead of failing.
        return Coding<std::int64_t>::decode(list[index]);
    } catch (const CodingError&) {
        return std::nullopt;
    }
}

const Json& requiredElement(const Json& list, std::size_t index) {
    if (index >= list.size())
        throw CodingError("A display mode needs at least four elements, found " +
                          std::to_string(list.size()) + ".");
    return list[index];
}

} // namespace

DisplayMode Coding<DisplayMode>::decode(const Json& tree) {
    if (!tree.is_array())
        throwTypeMismatch("a list", tree);
    DisplayMode mode;
    mode.pixelWidth = Coding<std::int64_t>::decode(requiredElement(tree, 0));
    mode.pixelHeight = Coding<std::int64_t>::decode(requiredElement(tree, 1));
    mode.refreshRate = Coding<double>::decode(requiredElement(tree, 2));
    mode.ioFlags = Coding<std::uint32_t>::decode(requiredElement(tree, 3));
    auto width = optionalElement(tree, 4);
    mode.width = width.value_or(mode.pixelWidth);
    // The height is read only when a width was readable: [1920, 1080, 60, 0, 960] decodes to
    // 960×1080 points.
    mode.height = width ? optionalElement(tree, 5).value_or(mode.pixelHeight) : mode.pixelHeight;
    return mode;
}

} // namespace tandrel
