#pragma once
// The diagnostic text as a picture to lay over the output: white lines in a fixed-pitch font on a
// translucent dark blue box, its top-left corner 10 pixels in from the top-left of a picture
// `width` by `height` pixels (pictures have their origin at the bottom left). On a picture too narrow
// for the lines the font shrinks until the box fits.
#include "engine/image/ImageRecipe.h"

#include <optional>
#include <string>

namespace tandrel {

// None for an empty text.
std::optional<ImageRecipe> diagnosticLabel(const std::string& text, int width, int height);

} // namespace tandrel
