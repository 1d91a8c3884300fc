#pragma once
// The documents' file work held by the test: each job waits until the test lets it go, and then runs
// on the test's thread with what follows it, as the controller's workers would report its end.
#include "document/HeldJobs.h"
#include "ui/shell/BackgroundFileWork.h"
#include "ui/shell/DocumentController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrel {

struct HeldFileWork final : FileWorkRunner {
    HeldJobs jobs;

    void run(std::function<void()> job, SceneDocument::Ended ended) override {
        jobs.hold(std::move(job), std::move(ended));
        if (heldUpUntilTheBound)
            heldUp = jobs.held.size();
    }
    // Lets the job held longest go, but those held up; false when none is left.
    bool letOneGo() {
        if (heldUp < jobs.held.size())
            expectNothingChangedOutsideTheJobs("before a job");
        return jobs.letGoAt(heldUp, [this](const std::function<void()>& tell) {
            // What the job wrote is its own; what changes from here to the next job, the window's.
            seen = watchedItems();
            tell();
        });
    }
    // Lets every job go, and those their ends start, but those held up.
    void finish() {
        while (letOneGo()) {
        }
    }
    // The volume stops answering: the jobs held now stay held for good, and the finish returns
    // without them; those asked for later still run.
    void holdUp() { heldUp = jobs.held.size(); }
    // The volume stops answering from now on: the jobs held now and those asked for until the
    // program's end waited its bound for them stay held for good; those asked for after that run
    // (they write elsewhere).
    void holdUpUntilTheBound() {
        heldUp = jobs.held.size();
        heldUpUntilTheBound = true;
    }
    bool endNext(std::chrono::steady_clock::time_point) override {
        if (letOneGo())
            return true;
        heldUpUntilTheBound = false;
        return false;
    }
    bool letGo() override { return jobs.held.empty(); }

    // Fails the test when anything in `folders` (they too) is made, changed or deleted outside a
    // job: the window's thread writes nothing there. Each failure names `context` as it stands.
    void watch(std::vector<std::filesystem::path> folders) {
        watched = std::move(folders);
        seen = watchedItems();
    }
    void expectNothingChangedOutsideTheJobs(const std::string& when) {
        if (watched.empty())
            return;
        const auto now = watchedItems();
        std::string changed;
        for (const auto& [item, time] : now)
            if (auto before = seen.find(item); before == seen.end() || before->second != time)
                changed += " " + item.string();
        for (const auto& [item, time] : seen)
            if (!now.contains(item))
                changed += " -" + item.string();
        EXPECT_EQ(changed, "") << context << ", " << when << ": files changed on the window's thread";
        seen = now;
    }
    std::string context;

private:
    using Items = std::map<std::filesystem::path, std::filesystem::file_time_type>;
    Items watchedItems() const {
        Items items;
        for (const auto& folder : watched) {
            std::error_code error;
            if (!std::filesystem::exists(folder, error))
                continue;
            items[folder] = std::filesystem::last_write_time(folder, error);
            for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
                 !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
                items[entry->path()] = std::filesystem::last_write_time(entry->path(), error);
        }
        return items;
    }

    std::size_t heldUp = 0;
    bool heldUpUntilTheBound = false;
    std::vector<std::filesystem::path> watched;
    Items seen;
};

// Holds the file work of `documents` from now on.
inline HeldFileWork& holdFileWork(DocumentController& documents) {
    auto held = std::make_unique<HeldFileWork>();
    HeldFileWork& work = *held;
    documents.setFileWorkRunner(std::move(held));
    return work;
}

} // namespace tandrel
