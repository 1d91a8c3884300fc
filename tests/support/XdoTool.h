#pragma once
// Driving programs on a virtual display as a user does, through xdotool: finding a window by its
// title, pressing keys in it, placing it, clicking and moving the pointer.
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tandrel::testing {

// Runs xdotool on `display`; answers what it printed (empty when it failed or hung).
inline QString xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window titled exactly `name`; empty when none is.
inline QString visibleWindow(const QString& display, const QString& name) {
    return xdotool(display,
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("$")})
        .section(QLatin1Char('\n'), 0, 0);
}

inline void pressKeys(const QString& display, const QString& window, const QString& keys) {
    xdotool(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool(display, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

inline void setWindowPlace(const QString& display, const QString& window, int x, int y, int width,
                           int height) {
    xdotool(display, {QStringLiteral("windowsize"), QStringLiteral("--sync"), window, QString::number(width),
                      QString::number(height)});
    xdotool(display, {QStringLiteral("windowmove"), QStringLiteral("--sync"), window, QString::number(x),
                      QString::number(y)});
}

inline void movePointer(const QString& display, QPoint at) {
    xdotool(display, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

inline void click(const QString& display, QPoint at) {
    xdotool(display, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                      QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace tandrel::testing
