#include "app/EndingAtExit.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tandrel {

namespace {

struct Endings {
    std::mutex mutex;
    std::thread::id mainThread;
    std::vector<std::pair<const EndingAtExit*, std::function<void(int status)>>> registered;
};

// Never destroyed: exit() reads it after the destructors of later statics have run.
Endings& endings() {
    static Endings& shared = *new Endings;
    return shared;
}

void runEndingsAtExit(int status, void*) {
    Endings& all = endings();
    std::vector<std::pair<const EndingAtExit*, std::function<void(int status)>>> due;
    {
        std::lock_guard lock(all.mutex);
        if (std::this_thread::get_id() != all.mainThread)
            return;
        due = std::exchange(all.registered, {});
    }
    for (auto ending = due.rbegin(); ending != due.rend(); ++ending) {
        try {
            ending->second(status);
        } catch (const std::exception&) {
            // The process is going: the next ending still runs.
        }
    }
}

} // namespace

EndingAtExit::EndingAtExit(std::function<void(int status)> ending) {
    Endings& all = endings();
    std::lock_guard lock(all.mutex);
    if (all.mainThread == std::thread::id())
        all.mainThread = std::this_thread::get_id();
    // Registered again with each ending: exit() runs its handlers and the destructors of statics
    // latest first, so that the endings run before the statics made until now (what they use) are
    // destroyed. A later run finds nothing left to end.
    ::on_exit(runEndingsAtExit, nullptr);
    all.registered.emplace_back(this, std::move(ending));
}

EndingAtExit::~EndingAtExit() {
    Endings& all = endings();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.registered, [this](const auto& entry) { return entry.first == this; });
}

} // namespace tandrel
