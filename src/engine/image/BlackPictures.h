#pragma once
// Opaque black in the forms pictures take: a few RGBA texels, and a video picture of a given plane
// format a few chroma samples in size whose codes convert to black. Stretched over an extent they
// stand in for a picture of that kind (ImageRecipe::standIn).

#include "engine/av/VideoPicture.h"
#include "engine/image/PixelBuffer.h"

#include <memory>

namespace tandrel {

// Black texels, premultiplied or not; shared.
const std::shared_ptr<const PixelBuffer>& blackTexels(bool premultiplied);
// Black in `like`'s plane format, matrix and range (one kept per form); `like`'s size and planes
// are not read.
av::VideoPicturePointer blackVideoPicture(const av::VideoPicture& like);

} // namespace tandrel
