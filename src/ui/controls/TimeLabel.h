#pragma once
// A label that shows a time in seconds as minutes and seconds ("01:05", "120:00") with digits of one
// width, a remaining (negative) time with an en dash before it ("–00:05"), nothing for no time or
// one that is not finite, and "*" for one beyond what the count holds.
#include <QLabel>

#include <optional>

namespace tandrel {

QString timeText(std::optional<double> seconds);

// `wanted` when it draws monospaced; else the same font in the first monospaced family installed
// (a generic family name may resolve to a proportional face, depending on the fonts a machine has).
QFont fixedPitchFont(QFont wanted);

class TimeLabel final : public QLabel {
public:
    explicit TimeLabel(QWidget* parent = nullptr);

    std::optional<double> time() const { return time_; }
    void setTime(std::optional<double> seconds);

private:
    std::optional<double> time_;
};

} // namespace tandrel
