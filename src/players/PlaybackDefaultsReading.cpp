/*
 * Builds the playback defaults anew from the given user defaults on each call. The three intervals
 * come straight from integer keys, and the overlay switches come from the playback environment.
 */
#include "players/PlaybackDefaultsReading.h"

#include "engine/environment/PlaybackEnvironment.h"

namespace tandrel {

PlaybackDefaults playbackDefaultsFromUserDefaults(const UserDefaults& defaults) {
    PlaybackDefaults record;
    record.timeout = defaults.integerForKey("FileTransferTimeout");
    record.retry = defaults.integerForKey("FileTransferRetries");
    record.ndiReconnect = defaults.integerForKey("NDIReconnectInterval");
    record.diagnosticOverlay = PlaybackEnvironment::diagnosticOverlay(defaults);
    return record;
}

} // namespace tandrel
