/*
 * Instantiates the battery record's coding once for the whole program.
 */
#include "model/records/GBatteryState.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<GBatteryState>;

} // namespace tandrel
