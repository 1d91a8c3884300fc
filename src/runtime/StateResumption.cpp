#include "runtime/StateResumption.h"

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlaybackServer.h"
#include "runtime/ResumeCountdown.h"

#include <iostream>

namespace tandrel {

TimerHandle scheduleResumption(PlaybackServer& server, PlaybackPersistence& persistence,
                               const std::string& playerID, ResumeCountdown* countdown) {
    if (!persistence.state(playerID))
        return {};
    std::cout << "Resuming the last state of " << playerID << " in " << resumeDelaySeconds << " s."
              << std::endl;
    if (countdown)
        countdown->start(std::chrono::duration<double>(hostClock().now()).count() + resumeDelaySeconds);
    return mainQueue().scheduleTimer(Seconds(resumeDelaySeconds), [&server, &persistence, playerID] {
        // A state persisted no more (persistence switched off, file unreadable) is not applied.
        // What was pushed during the countdown is merged into it, so it goes on top.
        if (auto state = persistence.state(playerID))
            server.resumeState(*state, playerID);
    });
}

} // namespace tandrel
