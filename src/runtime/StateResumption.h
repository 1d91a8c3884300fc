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

// Asks `persistence` for the state kept for `playerID` (its file read off the main thread); when it
// holds one, starts `countdown` (when given) and hands the state, taken again from memory when the
// delay from this call has run (at once for a read that took longer), to the server without
// persisting it. Cancelled with the handle.
[[nodiscard]] TimerHandle scheduleResumption(PlaybackServer& server, PlaybackPersistence& persistence,
                                             const std::string& playerID, ResumeCountdown* countdown);

} // namespace tandrel
