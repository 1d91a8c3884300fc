#pragma once
// Stills of each kind made from one test pattern: by the ffmpeg program (AVIF, OpenEXR and JPEG 2000
// among them), HEIF ones by libheif's encoder, an SVG drawing written out.
#include "support/TemporaryFolder.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

struct PatternStill {
    std::filesystem::path file;
    std::filesystem::path reference; // what ffmpeg decodes for comparison: the still, or its source
    int meanDifference;              // allowed between two decodes, per channel, on average
};

// The pattern saved as `folder`/pattern.<kind>, 96 × 64 pixels (HEIF ones half transparent, so
// that the alpha and the colour it multiplies are both compared); none for a kind it is not told
// how to make, or when the encoder fails. A kind is an extension, or a variant and an extension
// ("native.jp2": JPEG 2000 by FFmpeg's own coder; "raw.tga": a Targa without run lengths).
std::optional<PatternStill> patternStill(const TemporaryFolder& folder, const std::string& kind);

// The kinds beyond the still extensions that an image layer takes (any picture the MIME database
// knows) and FFmpeg reads, with the variants of kinds that FFmpeg writes in more than one way.
inline constexpr std::array<std::string_view, 9> furtherPatternStillKinds{
    "j2k", "native.jp2", "jxl", "pcx", "ras", "sun", "sgi", "xwd", "raw.tga"};

} // namespace tandrel
