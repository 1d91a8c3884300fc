#pragma once
// Opaque black in the forms pictures take: a few RGBA texels, and a video picture of a given plane
// format a few chroma samples in size whose codes convert to black. Stretched over an extent they
// stand in for a picture of that kind (ImageRecipe::standIn).
//
// A stand-in takes the texture form of the picture it stands in for: its texel format and, side by
// side, whether each side is a power of two. A software GL builds a variant of a shader, at the draw
// and for seconds on a busy machine, for each such form it is first drawn with: a stand-in of
// another form would cost the screen that build when its picture fails, and again when it returns.

#include "engine/av/VideoPicture.h"
#include "engine/image/PixelBuffer.h"

#include <memory>

namespace tandrel {

// Black texels in `like`'s format and alpha, with sides a power of two where `like`'s are; shared.
const std::shared_ptr<const PixelBuffer>& blackTexels(const PixelBuffer& like);
// Black in the form a still's picture takes where none has been seen: 8-bit, premultiplied, sides
// no power of two (as nearly every picture's).
const std::shared_ptr<const PixelBuffer>& blackTexels();
// Black in `like`'s plane format, matrix and range, with sides a power of two where `like`'s are
// (one kept per form); `like`'s planes are not read.
av::VideoPicturePointer blackVideoPicture(const av::VideoPicture& like);

} // namespace tandrel
