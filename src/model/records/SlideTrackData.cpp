/*
 * Instantiates the version-1 track's coding here, once for the whole program.
 */
#include "model/records/SlideTrackData.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<SlideTrackData>;

} // namespace tandrel
