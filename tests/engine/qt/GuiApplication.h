#pragma once

// The one Qt application of this test program, on the offscreen platform. Left for the process to
// end with: Qt's input devices cannot be torn down after main.

#include <QApplication>

namespace tandrel {

inline void ensureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "engine_qt_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // widgets too: a window of widgets is paced otherwise
}

} // namespace tandrel
