/*
 * Instantiates the coding of CueMarkState here, once.
 */
#include "model/records/CueMarkState.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<CueMarkState>;

} // namespace tandrel
