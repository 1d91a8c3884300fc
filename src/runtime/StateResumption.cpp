#include "runtime/StateResumption.h"

#include "model/foundation/HostClock.h"
#include "model/foundation/MainQueue.h"
#include "runtime/PlaybackPersistence.h"
#include "runtime/PlaybackServer.h"
#include "runtime/ResumeCountdown.h"

#include <algorithm>
#include <iostream>

namespace tandrel {

TimerHandle scheduleResumption(PlaybackServer& server, PlaybackPersistence& persistence,
                               const std::string& playerID, ResumeCountdown* countdown) {
    const auto due = hostClock().now() + Seconds(resumeDelaySeconds);
    // A state persisted no more by then (persistence switched off, a reset) is not applied. What was
    // pushed meanwhile is merged into it, so it goes on top.
    auto resume = std::make_shared<PendingTask>([&server, &persistence, playerID] {
        if (auto state = persistence.state(playerID))
            server.resumeState(*state, playerID);
    });
    // The handle, gone with its player, withdraws the resume, and with it what the read starts.
    persistence.read(playerID, [resume, countdown, due, playerID](bool kept) {
        if (!resume->isPending())
            return;
        if (!kept)
            return resume->cancel();
        std::cout << "Resuming the last state of " << playerID << " in " << resumeDelaySeconds << " s."
                  << std::endl;
        if (countdown)
            countdown->start(std::chrono::duration<double>(due).count());
        // A read that came late (its volume slow to answer) resumes at once.
        const auto left = std::max(Seconds(0), Seconds(due - hostClock().now()));
        auto timer =
            std::make_shared<TimerHandle>(mainQueue().scheduleTimer(left, [resume] { resume->run(); }));
        resume->whenCancelled([timer] { timer->cancel(); });
    });
    return TimerHandle(resume);
}

} // namespace tandrel
