#pragma once
// Work taken in turns per sender: one job of a sender runs at a time, so that a peer sending many
// large messages at once has them decoded one after the other instead of all together. The jobs
// of different senders run side by side. Safe from any thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tandrel {

class SenderTurns {
public:
    explicit SenderTurns(std::size_t waitingPerSender) : waitingPerSender_(waitingPerSender) {}

    // Runs `job` at once on this thread when no job of `sender` runs; else it waits for the jobs
    // before it and runs on the thread that ran them. False, and `job` dropped, when
    // `waitingPerSender` jobs of the sender wait already. Jobs must not throw.
    bool run(const std::string& sender, std::function<void()> job);

private:
    const std::size_t waitingPerSender_;
    std::mutex mutex_;
    // An entry for every sender whose job runs, with the jobs waiting behind it.
    std::map<std::string, std::deque<std::function<void()>>> waiting_;
};

} // namespace tandrel
