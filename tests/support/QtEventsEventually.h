#pragma once
// Waits for a condition that Qt's event loop brings about (a bus reply, a timer), handling the
// events meanwhile, with the same generous bound as eventually(). The first call of
// ensureCoreApplication makes the program's QCoreApplication when none exists yet.

#include "support/Eventually.h"

#include <QCoreApplication>

namespace tandrel {

inline void ensureCoreApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tandrel_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

template <class Condition> bool eventuallyInQtEvents(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + eventuallyBound();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace tandrel
