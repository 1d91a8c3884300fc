#pragma once
// The video inputs a player offers controllers, as its screen report names them.
#include "engine/capture/CaptureDevice.h"

#include <string>
#include <vector>

namespace tandrel {

// One descriptor per device, in list order: "B" for a back camera; "F" for a front one and for a
// built-in camera of unknown position (it faces the user); anything else "X/" followed by its
// identifier, percent-encoded for a URL path.
std::vector<std::string> videoInputDescriptors(const std::vector<CaptureDevice>& devices);

} // namespace tandrel
