#pragma once
// Decoded images of the media container as pictures for the image recipes.

#include "engine/image/ImageRecipe.h"

#include <QImage>

#include <optional>

namespace tandrel {

// The picture of `image` (converted to premultiplied RGBA when it is in another layout), with its
// lower-left corner at the origin; none for a null image. An image in that layout is read where it
// lies, not copied (so memory that an image was made over without owning it must outlive the
// picture). While one picture of an image is alive, every later one of the same image shares its
// pixels.
std::optional<ImageRecipe> imageRecipe(const QImage& image);

} // namespace tandrel
