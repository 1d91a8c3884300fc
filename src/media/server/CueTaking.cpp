#include "media/server/CueTaking.h"

namespace tandrel {

void CueTaking::await(Waiting waiting) {
    waiting_.push_back(std::move(waiting));
    check();
}

void CueTaking::check() {
    const auto now = std::chrono::steady_clock::now();
    // The answers wait on one scene, as a rule: its screens are counted once per check, however many
    // clients wait.
    std::shared_ptr<CueService> counted;
    std::size_t untaken = 0;
    std::erase_if(waiting_, [&](Waiting& waiting) {
        if (now >= waiting.until)
            return true;
        // A scene gone took its screens along: what they took is no longer known.
        auto cues = waiting.cues.lock();
        if (!cues)
            return true;
        if (cues != counted) {
            counted = cues;
            untaken = cues->screensYetToTakeState();
        }
        if (untaken > 0)
            return false;
        waiting.pending->answer(std::move(waiting.performed));
        return true;
    });
    if (waiting_.empty())
        timer_.cancel();
    else if (!timer_.isPending())
        timer_ = (main_ ? *main_ : mainQueue()).scheduleTimer(checkInterval, [this] { check(); });
}

} // namespace tandrel
