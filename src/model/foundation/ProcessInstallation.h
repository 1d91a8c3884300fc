#pragma once
// The one owner of a process-wide service, installed while it lives: the program's main makes it and
// ends it before returning. Users reach the owner under the installation's lock, so that it cannot
// end while one of them is using it. Safe from any thread.

#include "model/foundation/Precondition.h"

#include <mutex>

namespace tandrel {

template <class Owner> class ProcessInstallation {
public:
    // Installs `owner` until uninstall(); `what` names the service in the failure of a second owner.
    void install(Owner& owner, const char* what) {
        std::lock_guard lock(mutex_);
        TANDREL_PRECONDITION(!installed_, what);
        installed_ = &owner;
    }
    void uninstall() {
        std::lock_guard lock(mutex_);
        installed_ = nullptr;
    }
    // Calls `use` with the owner, or with nullptr when none is installed, under the lock.
    template <class Use> void withOwner(Use&& use) {
        std::lock_guard lock(mutex_);
        use(installed_);
    }

private:
    std::mutex mutex_;
    Owner* installed_ = nullptr;
};

} // namespace tandrel
