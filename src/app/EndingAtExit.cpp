#include "app/EndingAtExit.h"

#include <cstdlib>
#include <dlfcn.h>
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

// Never destroyed: exit() reads it whatever else is gone.
Endings& endings() {
    static Endings& shared = *new Endings;
    return shared;
}

void runEndings(int status) {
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
    all.registered.emplace_back(this, std::move(ending));
}

EndingAtExit::~EndingAtExit() {
    Endings& all = endings();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.registered, [this](const auto& entry) { return entry.first == this; });
}

} // namespace tandrel

// exit() itself, which the program's own and its libraries' calls reach: the endings run as its
// first act, then the C library's exit. An exit handler would run only after the destructors of
// the statics made after it, such as those a library makes on first use (Qt's image readers),
// which the workers the endings stop may still be using.
extern "C" void exit(int status) noexcept {
    tandrel::runEndings(status);
    using Exit = void (*)(int);
    static const auto libraryExit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    libraryExit(status);
    __builtin_unreachable();
}
