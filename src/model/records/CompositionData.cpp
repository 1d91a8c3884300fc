/*
 * Instantiates the coding of CompositionData here, in this one translation unit.
 */
#include "model/records/CompositionData.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<CompositionData>;

} // namespace tandrel
