/*
 * Installs a provider that the remote media code calls. Each call builds its settings from the
 * environment's current values and the defaults, so a new subscription reaches the next read.
 */
#include "runtime/RemoteMediaLink.h"

#include "media/RemoteMediaBase.h"
#include "model/foundation/coding/Coding.h"

#include <algorithm>
#include <limits>

namespace tandrel {

// The two notification names must match, so that a post under one is heard by observers of the
// other.
static_assert(playbackControllerHeardAnewNotification ==
              PlaybackEnvironment::controllerHeardAnewNotification);

namespace {

// A count of tries as large as asked (a saturated "1e400", a controller's 2^40) stays the largest,
// never cut to some other number.
int triesOf(std::int64_t count) {
    // For example, 2^40 becomes INT_MAX and -5 stays -5.
    return int(
        std::clamp<std::int64_t>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

void linkRemoteMediaToEnvironment(PlaybackEnvironment& environment, UserDefaults& defaults) {
    setRemoteMediaSettingsProvider([&environment, &defaults] {
        RemoteMediaSettings settings;
        settings.mediaBase = environment.mediaBase();
        settings.tandrelSource = environment.tandrelSource();
        settings.fileTransferTimeout = environment.fileTransferTimeout();
        const auto& sent = environment.playbackDefaults();
        // The controller's retry count comes first, then the local FileTransferRetries setting,
        // and otherwise the settings' own default.
        if (sent && sent->retry)
            settings.fileTransferRetries = triesOf(*sent->retry);
        else if (defaults.object("FileTransferRetries"))
            settings.fileTransferRetries = triesOf(defaults.integerForKey("FileTransferRetries"));
        // The longest pause comes only from the local settings.
        if (defaults.object("FileTransferLongestRetryPause"))
            settings.longestRetryPause = defaults.doubleForKey("FileTransferLongestRetryPause");
        return settings;
    });
}

} // namespace tandrel
