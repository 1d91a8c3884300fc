#pragma once
// For tests of programs with windows on a virtual display: what an operator does there, through
// xdotool (find a shown window by its title, press keys in it).
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tandrel {

// Runs xdotool on `display`; its output, trimmed (empty when it failed or took over 5 s).
inline QString xdotool(const QStringList& arguments, const QString& display) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window titled exactly `name`; empty when there is none.
inline QString visibleWindow(const QString& name, const QString& display) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("$")},
                   display)
        .section(QLatin1Char('\n'), 0, 0);
}

// Focuses `window` and presses `keys` (xdotool's names, e.g. "ctrl+s").
inline void pressKeys(const QString& window, const QString& keys, const QString& display) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, display);
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}, display);
}

} // namespace tandrel
