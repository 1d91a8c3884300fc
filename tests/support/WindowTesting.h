#pragma once

// For tests of real windows on a virtual X server: the one Qt application of the test program on
// the xcb platform (left for the process to end with: Qt's input devices cannot be torn down after
// main), a bounded wait that runs the event loop, and the colour the window system shows.

#include "support/Eventually.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <chrono>

namespace tandrel {

inline void ensureWindowApplication() {
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Runs the event loop until `done` holds, within a generous bound.
template <class Condition> bool eventuallyInEventLoop(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + eventuallyBound();
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The pixel at (x, y) from the top left, as read back from the window system.
inline QColor shownAt(QWindow& window, int x, int y) {
    return window.screen()->grabWindow(window.winId()).toImage().pixelColor(x, y);
}

} // namespace tandrel
