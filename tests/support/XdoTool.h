#pragma once
// Driving programs on a virtual X display as an operator would, through xdotool: windows found by
// their exact title, keys pressed in them, the pointer moved and clicked, window places.
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tandrel {

// Runs xdotool on `display`; its output, trimmed (empty when it did not finish in 5 s).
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

// The first visible window titled exactly `name`; empty when there is none.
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

inline void clickOn(const QString& display, QPoint at, int button = 1) {
    xdotoolOn(display, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QString::number(button)});
}

// Types `text` into the focused widget of `window`.
inline void typeOn(const QString& display, const QString& window, const QString& text) {
    xdotoolOn(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotoolOn(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// Where the window is on the screen; empty when xdotool cannot tell.
inline QRect windowRectOn(const QString& display, const QString& window) {
    // "Position: x,y (screen: 0)" and "Geometry: widthxheight".
    const QString said = xdotoolOn(display, {QStringLiteral("getwindowgeometry"), window});
    static const QRegularExpression numbers(
        QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+)x(\\d+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = numbers.match(said);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4).toInt()};
}

inline void placeWindowOn(const QString& display, const QString& window, const QRect& place) {
    xdotoolOn(display, {QStringLiteral("windowsize"), QStringLiteral("--sync"), window,
                        QString::number(place.width()), QString::number(place.height())});
    xdotoolOn(display, {QStringLiteral("windowmove"), QStringLiteral("--sync"), window,
                        QString::number(place.x()), QString::number(place.y())});
}

} // namespace tandrel
