#pragma once
// The documents' file work held by the test: each job waits until the test lets it go, and then runs
// on the test's thread with what follows it, as the controller's workers would report its end.
#include "document/HeldJobs.h"
#include "ui/shell/BackgroundFileWork.h"
#include "ui/shell/DocumentController.h"

#include <memory>
#include <utility>

namespace tandrel {

struct HeldFileWork final : FileWorkRunner {
    HeldJobs jobs;

    void run(std::function<void()> job, SceneDocument::Ended ended) override {
        jobs.hold(std::move(job), std::move(ended));
    }
    // Lets the job held longest go, but those held up; false when none is left.
    bool letOneGo() { return jobs.letGoAt(heldUp); }
    // Lets every job go, and those their ends start, but those held up.
    void finish() {
        while (letOneGo()) {
        }
    }
    // The volume stops answering: the jobs held now stay held for good, and the finish returns
    // without them; those asked for later still run.
    void holdUp() { heldUp = jobs.held.size(); }
    bool finish(std::chrono::steady_clock::time_point) override {
        finish();
        return jobs.held.empty();
    }

private:
    std::size_t heldUp = 0;
};

// Holds the file work of `documents` from now on.
inline HeldFileWork& holdFileWork(DocumentController& documents) {
    auto held = std::make_unique<HeldFileWork>();
    HeldFileWork& work = *held;
    documents.setFileWorkRunner(std::move(held));
    return work;
}

} // namespace tandrel
