#pragma once
// The playback defaults a controller puts into every "sub": the file-transfer time-out and retries
// and the NDI reconnect interval (each 0 when unset; all three always sent) and the diagnostic
// overlay switches (none while the overlay is off). Read afresh for every request.
#include "model/foundation/UserDefaults.h"
#include "model/records/GSubInfo.h"

namespace tandrel {

PlaybackDefaults playbackDefaultsFromUserDefaults(const UserDefaults& defaults);

} // namespace tandrel
