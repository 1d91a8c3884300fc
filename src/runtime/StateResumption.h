#pragma once
// After a restart a player resumes the state it last received, once a countdown has run: a
// controller that is already pushing wins over the old state. Main thread.
#include "model/foundation/TimerHandle.h"

#include <string>

namespace tandrel {

class PlaybackPersistence;
class PlaybackServer;
class ResumeCountdown;

// Seconds from a player's start to the resumption of its persisted state.
inline constexpr double resumeDelaySeconds = 6;

// When `persistence` holds a state for `playerID`: starts `countdown` (when given) and returns the
// timer that hands the state, read again when it fires, to the server without persisting it.
// Otherwise an empty handle. Cancelled with the handle.
[[nodiscard]] TimerHandle scheduleResumption(PlaybackServer& server, PlaybackPersistence& persistence,
                                             const std::string& playerID, ResumeCountdown* countdown);

} // namespace tandrel
