#pragma once
// The one QCoreApplication of a test program without widgets, made on first use.
#include <QCoreApplication>

namespace tandrel {

inline QCoreApplication& coreTestApplication() {
    if (auto* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "core-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

} // namespace tandrel
