#include "model/foundation/CoalescingTask.h"

#include "model/foundation/Precondition.h"
#include "model/foundation/SystemLog.h"

#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tandrel {

namespace {

// Real cascades (a group's task scheduling its players' tasks) settle in a few passes.
constexpr int maximumPasses = 100;

struct TaskKey {
    std::string_view file;
    unsigned line;
    ObjectIdentity object;
    friend bool operator==(const TaskKey&, const TaskKey&) = default;
};

struct TaskKeyHash {
    std::size_t operator()(const TaskKey& key) const noexcept {
        std::size_t hash = std::hash<std::string_view>{}(key.file);
        hash = hash * 31 + key.line;
        return hash * 31 + std::hash<ObjectIdentity>{}(key.object);
    }
};

// Tasks in scheduling order, each place and object once.
class TaskSet {
public:
    bool empty() const { return tasks_.empty(); }

    void insert(CoalescingTask task) {
        if (keys_.insert(TaskKey{task.file, task.line, task.object}).second)
            tasks_.push_back(std::move(task));
    }

    std::vector<CoalescingTask> take() {
        keys_.clear();
        return std::exchange(tasks_, {});
    }

private:
    std::vector<CoalescingTask> tasks_;
    std::unordered_set<TaskKey, TaskKeyHash> keys_;
};

unsigned depth = 0;
TaskSet pendingTasks;
// The batch waiting for its main-queue block. The block owns the batch, so when a queue goes away
// with the block unrun the batch goes too, and the next deferral starts a new batch and block.
std::weak_ptr<TaskSet> deferredBatch;

void logRunawayTasks(const std::vector<CoalescingTask>& tasks) {
    const CoalescingTask& first = tasks.front();
    systemLog("*** ERROR coalesced tasks still rescheduling after " + std::to_string(maximumPasses) +
              " passes; dropped " + std::to_string(tasks.size()) + ", the first scheduled at " +
              std::string(first.file) + ":" + std::to_string(first.line));
}

void runDeferredTasks(TaskSet& batch);

} // namespace

void beginCoalescing() {
    TANDREL_PRECONDITION(depth < std::numeric_limits<unsigned>::max(), "coalescing depth overflow");
    ++depth;
}

void endCoalescing() {
    TANDREL_PRECONDITION(depth > 0, "endCoalescing without beginCoalescing");
    if (depth > 1) {
        --depth;
        return;
    }
    // The depth stays 1 while the tasks run, so what they schedule joins the next pass.
    for (int pass = 0;; ++pass) {
        std::vector<CoalescingTask> tasks = pendingTasks.take();
        if (tasks.empty())
            break;
        if (pass == maximumPasses) {
            logRunawayTasks(tasks);
            break;
        }
        for (CoalescingTask& task : tasks)
            task.function();
    }
    depth = 0;
}

unsigned coalescingDepth() {
    return depth;
}

void coalesce(ObjectIdentity object, Task work, SourcePlace where) {
    if (depth == 0) {
        work();
        return;
    }
    pendingTasks.insert({where.file, where.line, object, std::move(work)});
}

void deferToMainQueue(ObjectIdentity object, Task work, SourcePlace where) {
    if (depth == 0) {
        work();
        return;
    }
    std::shared_ptr<TaskSet> batch = deferredBatch.lock();
    if (!batch) {
        batch = std::make_shared<TaskSet>();
        deferredBatch = batch;
        mainQueue().post([batch] { runDeferredTasks(*batch); });
    }
    batch->insert({where.file, where.line, object, std::move(work)});
}

namespace {

void runDeferredTasks(TaskSet& batch) {
    // Work deferred while the batch runs goes into a new batch, for the next turn.
    deferredBatch.reset();
    std::vector<CoalescingTask> tasks = batch.take();
    beginCoalescing();
    for (CoalescingTask& task : tasks)
        task.function();
    endCoalescing();
}

} // namespace

} // namespace tandrel
