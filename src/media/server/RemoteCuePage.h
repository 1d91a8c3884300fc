#pragma once
// The body of the remote page: the scene's cues, each with a button that performs it and the
// request other software can send instead, then the line where the page tells what became of the
// cue last pressed.
#include "media/server/CueService.h"

#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

// `baseURL` is the server's own URL ending in "/".
std::string cueListBody(const std::vector<CueEntry>& cues, std::string_view baseURL);

} // namespace tandrel
