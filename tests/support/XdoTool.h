#pragma once
// For tests of programs with windows on a virtual display: what an operator does there, through
// xdotool (find a shown window by its title, press keys in it, read where it is).
#include "support/ProgramProgress.h"

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tandrel {

// Runs xdotool on `display`; its output, trimmed (empty when it failed or stood still; a loaded
// machine may keep it from ending for long, and one stopped early loses a key press).
inline QString xdotool(const QStringList& arguments, const QString& display) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!programEnded(process)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window titled exactly `name`; empty when there is none.
inline QString visibleWindow(const QString& name, const QString& display) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("$")},
                   display)
        .section(QLatin1Char('\n'), 0, 0);
}

// The titles of the windows shown on `display`, one a line.
inline QString visibleWindowTitles(const QString& display) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("."), QStringLiteral("getwindowname"), QStringLiteral("%@")},
                   display);
}

// Waits for the program `pid` to show a window titled exactly `name` on `display` (into `window`),
// as long as the program makes progress; fails with the windows it saw shown last.
inline ::testing::AssertionResult windowShown(const QString& name, const QString& display, long long pid,
                                              QString& window) {
    return eventuallyWhileProgressing([&] { return !(window = visibleWindow(name, display)).isEmpty(); },
                                      [&] {
                                          return "program " + processCpuTime(pid) + ", windows shown: [" +
                                                 visibleWindowTitles(display)
                                                     .replace(QLatin1Char('\n'), QStringLiteral(", "))
                                                     .toStdString() +
                                                 "]";
                                      })
           << " (waiting for the window " << name.toStdString() << ")";
}

// Focuses `window` and presses `keys` (xdotool's names, e.g. "ctrl+s").
inline void pressKeys(const QString& window, const QString& keys, const QString& display) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, display);
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}, display);
}

// Moves the pointer on `display` to `at`, and waits until it is there. xdotool's --sync waits for the
// pointer to leave where it stands, so a move to where it stands already (where a click was just
// made) waited out xdotool's own give-up, many seconds: a step beside the point first makes every
// move a real one.
inline void movePointer(QPoint at, const QString& display) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x() + 1), QString::number(at.y())}, display);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
             QString::number(at.y())},
            display);
}

// Double-clicks the first button where the pointer stands. xdotool waits 100 ms between the clicks
// unless told otherwise, and a loaded machine can stretch that wait past the double-click interval, so
// the program saw two single clicks: the clicks go out back to back.
inline void doubleClick(const QString& display) {
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("1")},
            display);
}

// Where a window is on `display` (empty when xdotool cannot tell).
inline QRect windowRect(const QString& window, const QString& display) {
    // "Position: x,y (screen: 0)" and "Geometry: widthxheight".
    static const QRegularExpression numbers(
        QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = numbers.match(xdotool({QStringLiteral("getwindowgeometry"), window}, display));
    return match.hasMatch() ? QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                    match.captured(3).toInt(), match.captured(4).toInt())
                            : QRect();
}

} // namespace tandrel
