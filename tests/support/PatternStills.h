#pragma once
// Stills of each kind made from one test pattern: by the ffmpeg program (AVIF, OpenEXR and JPEG 2000
// among them), HEIF ones by libheif's encoder, an SVG drawing written out.
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tandrel {

struct PatternStill {
    std::filesystem::path file;
    std::filesystem::path reference; // what ffmpeg decodes for comparison: the still, or its source
    int meanDifference;              // allowed between two decodes, per channel, on average
};

// The pattern saved as `folder`/pattern.<kind>, 96 × 64 pixels (HEIF ones half transparent, so
// that the alpha and the colour it multiplies are both compared); none for a kind it is not told
// how to make, or when the encoder fails.
std::optional<PatternStill> patternStill(const TemporaryFolder& folder, const std::string& kind);

} // namespace tandrel
