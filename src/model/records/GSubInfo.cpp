/*
 * Instantiates the subscription payload's coding and its nested settings once.
 */
#include "model/records/GSubInfo.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

template struct Coding<PlaybackDiagnosticOverlay>;
template struct Coding<PlaybackDefaults>;
template struct Coding<GSubInfo>;

} // namespace tandrel
