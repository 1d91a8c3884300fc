/*
 * Runs the looks that MediaFileLooks.h describes. Each name gets one look at a time; its waiting
 * completions gather in underWay_. The look runs on a single-worker queue, or on a test runner,
 * with the container's folders and generation taken when it was asked. The answer comes back on
 * the main queue through a weak container reference: a stale generation asks again, otherwise the
 * file goes into found_ and each waiting fetch goes on.
 */
#include "media/MediaFileLooks.h"

#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/WorkQueue.h"

namespace tandrel {

namespace fs = std::filesystem;

namespace {

// Process-wide, shared by every container: set once at start or by tests.
struct LookSettings {
    bool onWorkers = false;
    std::function<void(MediaFileLooks::Look)> runner;
};

LookSettings& lookSettings() {
    static LookSettings settings;
    return settings;
}

} // namespace

void MediaFileLooks::setOnWorkers(bool onWorkers) {
    lookSettings().onWorkers = onWorkers;
}

bool MediaFileLooks::onWorkers() {
    return lookSettings().onWorkers;
}

void MediaFileLooks::setRunner(std::function<void(Look)> runner) {
    lookSettings().runner = std::move(runner);
}

MediaFileLooks::MediaFileLooks(MediaContainer& container) : container_(container) {}

MediaFileLooks::~MediaFileLooks() {
    endWork();
}

const std::optional<fs::path>* MediaFileLooks::found(const std::string& name) const {
    const auto found = found_.find(name);
    return found == found_.end() ? nullptr : &found->second;
}

void MediaFileLooks::look(const std::string& name, LayerKind kind, Completion completion) {
    if (ended_)
        return;
    // `first` is true only when no look for this name is under way, so a second layer asking for
    // the same name only adds its completion and returns.
    auto [waiting, first] = underWay_.try_emplace(name);
    waiting->second.emplace_back(kind, std::move(completion));
    if (!first)
        return;
    // Folders and generation are captured now, so a reset after this makes the answer stale; the
    // weak reference drops answers for a container that is gone.
    Look look = [name, folders = container_.folders(), generation = generation_,
                 weak = container_.weak_from_this()] {
        std::optional<fs::path> file = MediaContainer::existingFile(name, folders);
        postToMainQueue([weak, name, file = std::move(file), generation] {
            if (auto container = weak.lock())
                container->extension<MediaFileLooks>().answered(name, file, generation);
        });
    };
    // While a runner is set, no queue is made.
    if (const auto& runner = lookSettings().runner)
        return runner(std::move(look));
    if (!queue_)
        queue_ = std::make_shared<WorkQueue>("media looks", 1);
    queue_->add(std::move(look));
}

void MediaFileLooks::answered(const std::string& name, std::optional<fs::path> file,
                              std::uint64_t generation) {
    // Extracted before the completions run, so a look they or the re-asking below start begins
    // afresh instead of joining this one.
    auto waiting = underWay_.extract(name);
    if (ended_ || waiting.empty())
        return;
    // Example: asked at generation 3, answered after resetCaches made it 4: every waiter is looked
    // for again with the current folders.
    if (generation != generation_) {
        for (auto& [kind, completion] : waiting.mapped())
            look(name, kind, std::move(completion));
        return;
    }
    found_.insert_or_assign(name, std::move(file));
    for (auto& [kind, completion] : waiting.mapped())
        container_.fetchMedia(name, kind, std::move(completion));
    NotificationCenter::defaultCenter().post(MediaContainer::mediaAvailabilityDidChangeNotification, nullptr);
}

void MediaFileLooks::resetCaches() {
    ++generation_;
    found_.clear();
}

void MediaFileLooks::endWork() {
    ended_ = true;
    underWay_.clear();
    if (!queue_)
        return;
    // Pending looks are dropped, and the queue is released on a retired thread, so a running look
    // never holds up this object's end.
    queue_->cancelPending();
    // A look held up in the kernel is not waited for.
    retireWorker(WorkerThread("looks-end", [queue = std::move(queue_)]() mutable { queue.reset(); }),
                 nullptr);
}

} // namespace tandrel
