/*
 * Instantiates the coding of CueData and ItemID here, once.
 */
#include "model/records/CueData.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<CueData>;
template struct Coding<ItemID>;

} // namespace tandrel
