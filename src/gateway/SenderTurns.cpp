/*
 * Queues a sender's jobs behind its running one. The thread that ran a job goes on with the next
 * waiting job until none is left.
 */
#include "gateway/SenderTurns.h"

namespace tandrel {

bool SenderTurns::run(const std::string& sender, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        auto [entry, idle] = waiting_.try_emplace(sender);
        if (!idle) {
            if (entry->second.size() >= waitingPerSender_)
                return false;
            entry->second.push_back(std::move(job));
            return true;
        }
    }
    for (;;) {
        job();
        std::lock_guard lock(mutex_);
        auto entry = waiting_.find(sender);
        // Checked and erased under one lock, so a job arriving in between is either taken here or
        // run by its own caller.
        if (entry->second.empty()) {
            waiting_.erase(entry);
            return true;
        }
        job = std::move(entry->second.front());
        entry->second.pop_front();
    }
}

} // namespace tandrel
