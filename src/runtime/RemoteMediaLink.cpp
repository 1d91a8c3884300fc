#include "runtime/RemoteMediaLink.h"

#include "media/RemoteMediaBase.h"
#include "model/foundation/coding/Coding.h"

namespace tandrel {

static_assert(playbackControllerHeardAnewNotification ==
              PlaybackEnvironment::controllerHeardAnewNotification);

void linkRemoteMediaToEnvironment(PlaybackEnvironment& environment, UserDefaults& defaults) {
    setRemoteMediaSettingsProvider([&environment, &defaults] {
        RemoteMediaSettings settings;
        settings.mediaBase = environment.mediaBase();
        settings.tandrelSource = environment.tandrelSource();
        settings.fileTransferTimeout = environment.fileTransferTimeout();
        const auto& sent = environment.playbackDefaults();
        if (sent && sent->retry)
            settings.fileTransferRetries = int(*sent->retry);
        else if (defaults.object("FileTransferRetries"))
            settings.fileTransferRetries = int(defaults.integerForKey("FileTransferRetries"));
        if (defaults.object("FileTransferLongestRetryPause"))
            settings.longestRetryPause = defaults.doubleForKey("FileTransferLongestRetryPause");
        return settings;
    });
}

} // namespace tandrel
