#pragma once
// The video inputs a player offers controllers, as its screen report names them.
#include "engine/capture/CaptureDevice.h"

#include <string>
#include <vector>

namespace tandrel {

// One text per device, in the list's order: "B" for a back camera; "F" for a front camera and for
// a built-in one without position (it faces the user); otherwise "X/" and the device's identifier
// percent-encoded for a URL path.
std::vector<std::string> videoInputDescriptors(const std::vector<CaptureDevice>& devices);

} // namespace tandrel
