/*
 * Gives each layer enumeration its table of raw values and its fallback case for the shared
 * enumeration coder. LayerKind alone is coded by name; the others use integers, which are mostly
 * the case index, except LayerPlaybackDirection, whose values run from -1. LayerBlending's table
 * is generated from the enum's declaration order instead of being written out, so for that type
 * the order of the cases is the order of the raw values.
 */
#pragma once
// A layer record's enumerations, coded as bare raw values. An unknown raw value falls back to the
// type's default case (`EnumCoding<E>::fallback`); a value of the wrong type fails.
#include "model/foundation/coding/CodingDeclarations.h"

namespace tandrel {

// Reordering these cases does not change what is stored: the tables below pair each case with its
// raw value explicitly.
enum class LayerKind { videoFile, videoStream, videoNDI, videoCapture, imageFile, blank, info };
enum class LayerLayout { fillSpace, rectBox, skewBox };
enum class LayerTransparency { normal, chromaKeyGreen, chromaKeyBlue };
enum class LayerPlaybackDirection { backward, paused, forward };
enum class LayerEnding { loop, showLastFrame, showBlank, goNextSlide };
enum class LayerHiding { rewind, pause, keepRunning };
// Declaration order is the coded order here: the generated table gives each case its index as raw
// value. Inserting, removing or reordering a case changes what stored blending values read as.
enum class LayerBlending {
    normal,
    darken,
    multiply,
    colorBurn,
    linearBurn,
    darkerColor,
    lighten,
    screen,
    colorDodge,
    lighterColor,
    overlay,
    softLight,
    hardLight,
    pinLight,
    hardMix,
    difference,
    exclusion,
    subtract,
    divide,
    hue,
    saturation,
    color,
    luminosity,
};

// Coded by name, so these strings must stay as they are for stored layers to read back; a name not
// in the list reads as blank.
template <> struct EnumCoding<LayerKind> {
    static constexpr std::array cases{std::pair{LayerKind::videoFile, std::string_view("videoFile")},
                                      std::pair{LayerKind::videoStream, std::string_view("videoStream")},
                                      std::pair{LayerKind::videoNDI, std::string_view("videoNDI")},
                                      std::pair{LayerKind::videoCapture, std::string_view("videoCapture")},
                                      std::pair{LayerKind::imageFile, std::string_view("imageFile")},
                                      std::pair{LayerKind::blank, std::string_view("blank")},
                                      std::pair{LayerKind::info, std::string_view("info")}};
    static constexpr LayerKind fallback = LayerKind::blank;
};

template <> struct EnumCoding<LayerLayout> {
    // Raw values match the case indices, but they come from this table and not from the enum's own
    // numbering.
    static constexpr std::array cases{std::pair{LayerLayout::fillSpace, 0},
                                      std::pair{LayerLayout::rectBox, 1}, std::pair{LayerLayout::skewBox, 2}};
    static constexpr LayerLayout fallback = LayerLayout::fillSpace;
};

template <> struct EnumCoding<LayerTransparency> {
    static constexpr std::array cases{std::pair{LayerTransparency::normal, 0},
                                      std::pair{LayerTransparency::chromaKeyGreen, 1},
                                      std::pair{LayerTransparency::chromaKeyBlue, 2}};
    static constexpr LayerTransparency fallback = LayerTransparency::normal;
};

// Raw values are signed: -1 backward, 0 paused, 1 forward. A value such as 2 reads as forward, the
// fallback, instead of failing.
template <> struct EnumCoding<LayerPlaybackDirection> {
    static constexpr std::array cases{std::pair{LayerPlaybackDirection::backward, -1},
                                      std::pair{LayerPlaybackDirection::paused, 0},
                                      std::pair{LayerPlaybackDirection::forward, 1}};
    static constexpr LayerPlaybackDirection fallback = LayerPlaybackDirection::forward;
};

// An unknown raw value, such as 7, reads as loop.
template <> struct EnumCoding<LayerEnding> {
    static constexpr std::array cases{
        std::pair{LayerEnding::loop, 0}, std::pair{LayerEnding::showLastFrame, 1},
        std::pair{LayerEnding::showBlank, 2}, std::pair{LayerEnding::goNextSlide, 3}};
    static constexpr LayerEnding fallback = LayerEnding::loop;
};

// An unknown raw value reads as rewind.
template <> struct EnumCoding<LayerHiding> {
    static constexpr std::array cases{std::pair{LayerHiding::rewind, 0}, std::pair{LayerHiding::pause, 1},
                                      std::pair{LayerHiding::keepRunning, 2}};
    static constexpr LayerHiding fallback = LayerHiding::rewind;
};

namespace detail {
template <std::size_t... I> constexpr auto blendingCases(std::index_sequence<I...>) {
    return std::array{std::pair{LayerBlending(I), int(I)}...};
}
} // namespace detail

// The 23 passed to make_index_sequence is the number of cases, so a new blending case needs that
// count raised as well.
template <> struct EnumCoding<LayerBlending> {
    // Raw values 0 to 22 in declaration order.
    static constexpr std::array cases = detail::blendingCases(std::make_index_sequence<23>());
    // Normal stands in for any raw value outside the table.
    static constexpr LayerBlending fallback = LayerBlending::normal;
};

} // namespace tandrel
