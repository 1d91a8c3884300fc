/*
 * Instantiates the node announcement's coding once for the whole program.
 */
#include "model/records/GNodeInfo.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<GNodeInfo>;

} // namespace tandrel
