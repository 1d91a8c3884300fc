#pragma once
// Driving a program's windows on an X display as a user would, through xdotool: finding a window by
// its title, focusing it and pressing keys, moving and pressing the pointer.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tandrel {

// What xdotool said; empty when it did not finish within 5 s.
inline QString xdotoolOn(const QString& display, const QStringList& arguments) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(5000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first shown window whose title is exactly `name`; empty when none.
inline QString visibleWindowOn(const QString& display, const QString& name) {
    return xdotoolOn(display,
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^") + QRegularExpression::escape(name) + QStringLiteral("$")})
        .section(QLatin1Char('\n'), 0, 0);
}

inline void pressKeysOn(const QString& display, const QString& window, const QString& keys) {
    xdotoolOn(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotoolOn(display, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

} // namespace tandrel
