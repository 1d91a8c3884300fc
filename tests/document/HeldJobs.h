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
    bool letFirstGo() { return letGo(true); }
    // Lets the job asked for last go (workers run side by side); false when none is held.
    bool letLastGo() { return letGo(false); }

private:
    bool letGo(bool first) {
        if (held.empty())
            return false;
        auto [job, ended] = std::move(first ? held.front() : held.back());
        if (first)
            held.pop_front();
        else
            held.pop_back();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        ended(failure);
        return true;
    }
};

} // namespace tandrel
