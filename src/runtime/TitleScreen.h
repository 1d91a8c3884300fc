#pragma once
// The picture shown while the scene is hidden (identification and blank tracks, a stall, loading):
// black, with the title in white in the middle.
#include "engine/image/ImageRecipe.h"

#include <string>

namespace tandrel {

ImageRecipe titleScreen(const std::string& title, int width, int height);

} // namespace tandrel
