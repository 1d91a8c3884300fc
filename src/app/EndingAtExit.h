#pragma once
// What a program does before its process goes when exit() is called in the middle of its run (Qt's
// on a lost X display, a library that gives up) instead of main returning. Nothing on main's stack
// ends then: the destructors of statics would run while its workers still use them, and its
// staging area would stay. An ending registered here runs in that case as exit()'s first act,
// before any exit handler and before any static is destroyed, however late the static was made, on
// the main thread (an exit() on another thread runs none: the main thread is still using what they
// end), the latest registered first. It does not run when its owner lets it go, the normal end,
// where the program ends its work in order itself. Each ending is told the status the process
// exits with.
#include <functional>

namespace tandrel {

class EndingAtExit {
public:
    // Main thread.
    explicit EndingAtExit(std::function<void(int status)> ending);
    ~EndingAtExit();
    EndingAtExit(const EndingAtExit&) = delete;
    EndingAtExit& operator=(const EndingAtExit&) = delete;
};

} // namespace tandrel
