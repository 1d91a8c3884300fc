#pragma once

// Which edition this process is. The programs fix it once at start-up; the model reads it where the
// editions differ (a controller keeps every composition with at least one slide). Settable so that
// tests can run the model as either edition. Safe from any thread.

namespace tandrel {

class Edition {
public:
    enum class Kind { controller, player, playerBeta };

    // The controller until set otherwise.
    static Kind current();
    static void setCurrent(Kind kind);
    static bool isController() { return current() == Kind::controller; }
};

} // namespace tandrel
