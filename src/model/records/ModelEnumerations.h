#pragma once
// Enumerations layers and screens share. Documents and player messages carry them as raw values, so
// the raw values below belong to both formats. An unknown raw value falls back to the type's
// default case (`EnumCoding<E>::fallback`); a value of the wrong type fails.
#include "model/foundation/coding/CodingDeclarations.h"

namespace tandrel {

enum class FillMode { aspectFit, aspectFill, stretchFill };
enum class BlurType { no, lens, fog };
// The two-case blur type of the screen-state message; it has no default.
enum class BlurType_v1 { lens, fog };
enum class BlurBorder { transparent, stretch };
enum class ContentMode { transparent, colorTargets, grayscaleTargets };
enum class GammaBlendingMode { absolute, relative };
// What a player's track identifier names: one of the two special tracks, or (for the empty text
// and for any regular track) the composition's own playback.
enum class SpecialTrack { id, blank, playback };

template <> struct EnumCoding<FillMode> {
    static constexpr std::array cases{std::pair{FillMode::aspectFit, 0}, std::pair{FillMode::aspectFill, 1},
                                      std::pair{FillMode::stretchFill, 2}};
    static constexpr FillMode fallback = FillMode::aspectFit;
    // The raw value an inheriting setting is stored as: "use the parent's".
    static constexpr int inheritedRawValue = -1;
};

template <> struct EnumCoding<BlurType> {
    // Not case indices: -1 names no case.
    static constexpr std::array cases{std::pair{BlurType::no, -2}, std::pair{BlurType::lens, 0},
                                      std::pair{BlurType::fog, 1}};
    static constexpr BlurType fallback = BlurType::no;
};

template <> struct EnumCoding<BlurBorder> {
    static constexpr std::array cases{std::pair{BlurBorder::transparent, 0},
                                      std::pair{BlurBorder::stretch, 1}};
    static constexpr BlurBorder fallback = BlurBorder::stretch;
};

template <> struct EnumCoding<ContentMode> {
    static constexpr std::array cases{
        std::pair{ContentMode::transparent, std::string_view("transparent")},
        std::pair{ContentMode::colorTargets, std::string_view("colorTargets")},
        std::pair{ContentMode::grayscaleTargets, std::string_view("grayscaleTargets")}};
    static constexpr ContentMode fallback = ContentMode::transparent;
};

template <> struct EnumCoding<GammaBlendingMode> {
    static constexpr std::array cases{std::pair{GammaBlendingMode::absolute, 0},
                                      std::pair{GammaBlendingMode::relative, 1}};
    static constexpr GammaBlendingMode fallback = GammaBlendingMode::relative;
};

template <> struct EnumCoding<SpecialTrack> {
    static constexpr std::array cases{std::pair{SpecialTrack::id, std::string_view("/id")},
                                      std::pair{SpecialTrack::blank, std::string_view("/blank")},
                                      std::pair{SpecialTrack::playback, std::string_view("")}};
    static constexpr SpecialTrack fallback = SpecialTrack::playback;
};

// Which special track a player's track identifier names; a regular track counts as playback.
constexpr SpecialTrack specialTrack(std::string_view trackID) {
    return enumFromRaw<SpecialTrack>(trackID).value_or(EnumCoding<SpecialTrack>::fallback);
}

// Raw values 0 and 1 only: any other integer fails, as the message has no default for it.
template <> struct Coding<BlurType_v1> {
    static Json encode(BlurType_v1 value);
    static BlurType_v1 decode(const Json& tree);
};

} // namespace tandrel
