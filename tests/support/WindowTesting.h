#pragma once

// For tests of real windows on a virtual X server: the one Qt application of the test program on
// the xcb platform (left for the process to end with: Qt's input devices cannot be torn down after
// main), a bounded wait that runs the event loop (QtEventsEventually.h), and the colour the window
// system shows.

#include "support/QtEventsEventually.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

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

// The pixel at (x, y) from the top left, as read back from the window system.
inline QColor shownAt(QWindow& window, int x, int y) {
    return window.screen()->grabWindow(window.winId()).toImage().pixelColor(x, y);
}

} // namespace tandrel
