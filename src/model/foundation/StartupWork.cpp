#include "model/foundation/StartupWork.h"

#include "model/foundation/MainQueue.h"
#include "model/foundation/SystemLog.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tandrel::startupWork {

namespace {

bool held = false;
std::vector<std::shared_ptr<PendingTask>> waiting;

} // namespace

TimerHandle defer(Task task) {
    if (!held) {
        task();
        return {};
    }
    auto pending = std::make_shared<PendingTask>(std::move(task));
    waiting.push_back(pending);
    return TimerHandle(std::move(pending));
}

void hold() {
    held = true;
}

void release(std::string_view why) {
    if (!std::exchange(held, false))
        return;
    systemLog("Start-up work that waited runs now: " + std::string(why));
    // A turn each, so that what the gateway hands over meanwhile is not kept waiting behind them all.
    for (auto& pending : std::exchange(waiting, {}))
        mainQueue().post([pending = std::move(pending)] { pending->run(); });
}

bool isHeld() {
    return held;
}

} // namespace tandrel::startupWork
