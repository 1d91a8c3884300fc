#pragma once
// The picture shown while the scene is hidden (identification and blank tracks, a stall, loading):
// black, with the title in white in the middle and, when given, the player's name for
// identification in the upper part.
#include "engine/image/ImageRecipe.h"
#include "runtime/ResumeCountdown.h"

#include <string>

namespace tandrel {

// The resume countdown panel: a dark rounded box with the panel's text ("" shows the box alone),
// scaled about its centre and faded as `look` says, in the lower-right corner of a picture `width`
// pixels wide.
ImageRecipe countdownPanel(const std::string& text, const CountdownSymbolLook& look, int width);

ImageRecipe titleScreen(const std::string& title, const std::string& identification, int width, int height);

} // namespace tandrel
