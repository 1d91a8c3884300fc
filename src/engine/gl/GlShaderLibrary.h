#pragma once
// GLSL texts shared by the executor's passes. Bodies are written once for both GLSL ES 3.00 and
// GLSL 3.30; the header line is chosen for the context.

#include "engine/image/BlendModes.h"

#include <optional>
#include <string>

namespace tandrel::glsl {

// "#version …" and precision lines for an OpenGL ES or a desktop context.
std::string header(bool es);
// Full-screen triangle; no vertex attributes.
const char* vertexShader();
// Rectangle test, colour-space conversions and the colour operations' helpers.
const char* prelude();
// The blend functions `vec4 blend_<name>(vec4 source, vec4 backdrop)` on premultiplied colours:
// one per layer blend mode, and blend_sourceIn.
const std::string& blendLibrary();
// None for a value outside the modes.
std::optional<std::string> blendFunction(LayerBlending mode);
// Blur kernels. The gaussian samples T at p + taps, weights in the taps' last component; the disc
// weighs every pixel within `factor` pixels alike, with a soft rim one pixel wide.
const std::string& gaussianBlurShader();
const std::string& discBlurShader();
// The disc from row prefix sums (rows of 32-bit floats, each texel the sum of its row up to it):
// per row of the disc one box, read as the difference of two prefixes. Far fewer reads than the
// pixel-by-pixel disc, for the same flat disc with its rim softened along the rows.
const std::string& prefixDiscBlurShader();
// One step of the running sum along rows: each texel adds the one `step` texels to its left.
const std::string& rowPrefixStepShader();
// Samples T at (p × factor): halves a picture (factor 2, each pixel the mean of four) or scales
// it back up (factor below 1).
const std::string& resampleShader();
// Reading video planes (unsigned-integer textures, fetched texel by texel): videoSample, the chroma
// at a luma texel (videoChroma, interpolated between the chroma samples around it), the codes
// mixed between four luma texels (videoCodesBetween), and videoToRgb, the planes' samples to
// R'G'B' with the three uniforms of engine/image/VideoConversion.h.
const char* videoLibrary();

} // namespace tandrel::glsl
