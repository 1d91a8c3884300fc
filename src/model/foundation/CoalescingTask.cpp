#include "model/foundation/CoalescingTask.h"

#include "model/foundation/Precondition.h"
#include "model/foundation/SystemLog.h"

#include <limits>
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
TaskSet deferredTasks;

void logRunawayTasks(const std::vector<CoalescingTask>& tasks) {
    const CoalescingTask& first = tasks.front();
    systemLog("*** ERROR coalesced tasks still rescheduling after " + std::to_string(maximumPasses) +
              " passes; dropped " + std::to_string(tasks.size()) + ", the first scheduled at " +
              std::string(first.file) + ":" + std::to_string(first.line));
}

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
    // One main-queue block per batch.
    if (deferredTasks.empty())
        mainQueue().post(runDeferredCoalescingTasks);
    deferredTasks.insert({where.file, where.line, object, std::move(work)});
}

void runDeferredCoalescingTasks() {
    std::vector<CoalescingTask> tasks = deferredTasks.take();
    beginCoalescing();
    for (CoalescingTask& task : tasks)
        task.function();
    endCoalescing();
}

} // namespace tandrel
