#pragma once
// Media named by file in a pushed composition, turned into the addresses players fetch them from:
// the controller's media folder followed by the name as one URL path component.
#include "model/records/CompositionFileData.h"

#include <string_view>

namespace tandrel {

// Slides of kind video file or image file that name a medium get `mediaFolder` (ending in "/")
// followed by the percent-encoded name; every other slide is left as it is.
void addressMedia(CompositionFileData& composition, std::string_view mediaFolder);

} // namespace tandrel
