#pragma once
// The documents' file work away from the window's thread (see SceneDocument::FileWork): each job runs
// on a thread of its own while the window's events (menus, keys, cue timers, the players' traffic) go
// on being served, and the caller goes on once its job ended and its thread was joined. A copy of
// gigabytes across volumes holds the window no longer than one of its turns, and no thread outlives
// the job it ran (a program ended by exit() leaves none behind).
#include <chrono>
#include <functional>

namespace tandrel {

// Runs `job` on its own thread and returns once it ended, throwing on what it threw. `lasting`, when
// given, runs on this thread once the job has taken `fileWorkLastingAfter` (to show progress).
void runInBackground(const std::function<void()>& job, const std::function<void()>& lasting = {});
inline constexpr std::chrono::milliseconds fileWorkLastingAfter{700};

} // namespace tandrel
