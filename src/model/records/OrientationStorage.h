#pragma once

// How an orientation setting is stored and sent: the one options value that gives the orientation
// when applied to "up" (0 for a value outside 1 to 8).

#include "model/records/OrientationOptions.h"

namespace tandrel {

OrientationOptions orientationOptions(ImageOrientation orientation);

} // namespace tandrel
