#pragma once
// The picture shown while the scene is hidden (identification and blank tracks, a stall, loading):
// black, with the title in white in the middle and, when given, the player's name for
// identification in the upper part.
#include "engine/image/ImageRecipe.h"

#include <string>

namespace tandrel {

ImageRecipe titleScreen(const std::string& title, const std::string& identification, int width, int height);

} // namespace tandrel
