#pragma once
// The whole screen of a virtual display, as the user sees it. The test process becomes a Qt client
// of the first display it grabs and stays one.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>

namespace tandrel::testing {

inline QImage grabScreen(const QString& display) {
    static int argc = 1;
    static char name[] = "screen_grab";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [&display] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display.toUtf8());
        return new QGuiApplication(argc, argv);
    }();
    (void)application;
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

} // namespace tandrel::testing
