#pragma once
// A document's file work held by the test: each job waits until the test lets it go, and then runs
// on the test's thread with what follows it, as a worker would report its end.
#include "document/SceneDocument.h"

#include <deque>
#include <exception>
#include <functional>
#include <utility>

namespace tandrel {

struct HeldJobs {
    std::deque<std::pair<std::function<void()>, SceneDocument::Ended>> held;

    void hold(std::function<void()> job, SceneDocument::Ended ended) {
        held.emplace_back(std::move(job), std::move(ended));
    }
    // Lets the job held longest go; false when none is held.
    bool letFirstGo() { return letGoAt(0); }
    // Lets the job asked for last go (workers run side by side); false when none is held.
    bool letLastGo() { return !held.empty() && letGoAt(held.size() - 1); }
    // Lets the job held at `index` (from the longest held) go; false when there is none. `around`,
    // when given, is handed the telling of its end, to call (the test looks before and after).
    using AroundEnd = std::function<void(const std::function<void()>& tell)>;
    bool letGoAt(std::size_t index, const AroundEnd& around = {}) {
        if (index >= held.size())
            return false;
        auto [job, ended] = std::move(held[index]);
        held.erase(held.begin() + std::ptrdiff_t(index));
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the job holds goes before its end is told, as a worker's does.
        job = nullptr;
        const std::function<void()> tell = [&ended = ended, &failure] { ended(failure); };
        around ? around(tell) : tell();
        return true;
    }
    // Runs the job held longest and drops what follows it: the program was killed once it was done,
    // before its end was told.
    void runFirstUntold() {
        auto job = std::move(held.front().first);
        held.pop_front();
        job();
    }
};

} // namespace tandrel
