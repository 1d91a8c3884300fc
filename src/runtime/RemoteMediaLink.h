#pragma once
// Where a player's media containers fetch the media they do not hold: under the media server of
// the controller that subscribed, as the playback environment learned it from the subscription
// (media base, controller address, transfer time-out and retries), else the local settings.
#include "engine/environment/PlaybackEnvironment.h"

namespace tandrel {

// Installs the provider the media containers read; `environment` and `defaults` must outlive it.
void linkRemoteMediaToEnvironment(PlaybackEnvironment& environment, UserDefaults& defaults);

} // namespace tandrel
