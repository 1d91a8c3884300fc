/*
 * Formats optional seconds as minutes and seconds, and sets up a centred label in a fixed-pitch
 * font at the label's own point size; setTime stores the value alongside its text.
 */
#include "ui/controls/TimeLabel.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <cstdint>

namespace tandrel {

QString timeText(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds))
        return {};
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Values at or beyond ±2^63 could not be converted to a 64-bit count without overflow.
    if (!(*seconds > -limit && *seconds < limit))
        return QStringLiteral("*");
    bool negative = *seconds < 0;
    // Truncation drops the fraction: 65.9 gives "01:05", -5.5 gives "–00:05", and 7200 gives
    // "120:00", since the minutes have no upper limit.
    auto whole = static_cast<std::int64_t>(std::trunc(negative ? -*seconds : *seconds));
    QString text = QStringLiteral("%1:%2")
                       .arg(whole / 60, 2, 10, QLatin1Char('0'))
                       .arg(whole % 60, 2, 10, QLatin1Char('0'));
    // -0.4 truncates to 0 but is still negative, so it reads "–00:00".
    return negative ? QChar(0x2013) + text : text;
}

QFont fixedPitchFont(QFont wanted) {
    if (QFontInfo(wanted).fixedPitch())
        return wanted;
    wanted.setStyleHint(QFont::Monospace);
    // Families are tried in database order; if none draws monospaced, `wanted` comes back with
    // only the Monospace style hint added.
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isFixedPitch(family))
            continue;
        wanted.setFamilies({family});
        if (QFontInfo(wanted).fixedPitch())
            return wanted;
    }
    return wanted;
}

TimeLabel::TimeLabel(QWidget* parent) : QLabel(parent) {
    // Digits of one width keep the text from jumping as the seconds change.
    QFont digits = fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Keeps the label's inherited point size rather than the system fixed font's.
    digits.setPointSizeF(font().pointSizeF());
    setFont(digits);
    setAlignment(Qt::AlignCenter);
}

void TimeLabel::setTime(std::optional<double> seconds) {
    time_ = seconds;
    setText(timeText(seconds));
}

} // namespace tandrel
