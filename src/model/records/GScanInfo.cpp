/*
 * Instantiates the scan payload's coding once for the whole program.
 */
#include "model/records/GScanInfo.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<GScanInfo>;

} // namespace tandrel
