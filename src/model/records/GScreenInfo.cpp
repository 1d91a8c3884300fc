/*
 * Instantiates the screen report's coding once for the whole program.
 */
#include "model/records/GScreenInfo.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<GScreenInfo>;

} // namespace tandrel
