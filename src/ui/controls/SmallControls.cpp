/*
 * Implements the shared small controls. ToggleButton keeps its value in an optional, filled by
 * setOn or by the first isOn read. AutoHidingAction ties visibility to the enabled state.
 * AutoSizedLabel and ElidingLabel work out a smaller font or elided lines from their current
 * contents rect at paint time, and fall back to QLabel's own painting when nothing changes. Free
 * helpers set hidden flags, select one button of a row, and judge a palette dark.
 */
#include "ui/controls/SmallControls.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace tandrel {

ToggleButton::ToggleButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
}

bool ToggleButton::isOn() {
    // Only the first read takes the checked state; after that, clicks leave the value alone until
    // setOn.
    if (!on_)
        on_ = isChecked();
    return *on_;
}

void ToggleButton::setOn(bool on) {
    on_ = on;
    setChecked(on);
}

AutoHidingAction::AutoHidingAction(const QString& text, QObject* parent) : QAction(text, parent) {}

void AutoHidingAction::setEnabled(bool enabled) {
    // An action that is not visible reads as disabled: show it before enabling it.
    if (enabled)
        QAction::setVisible(true);
    QAction::setEnabled(enabled);
    // Visibility then follows the resulting enabled state, so setEnabled(false) hides the action.
    QAction::setVisible(QAction::isEnabled());
}

double nextSmallerPointSize(double pointSize) {
    // From 12 points: ceil(11.64) - 1 = 11, then 10, 9, 8, 7, 6, so the step never falls below one
    // point.
    return std::ceil(pointSize * 0.97) - 1;
}

AutoSizedLabel::AutoSizedLabel(QWidget* parent) : QLabel(parent) {}

double AutoSizedLabel::fittingPointSize() const {
    QFont font = this->font();
    double size = font.pointSizeF();
    const QRect room = contentsRect();
    auto fits = [&](const QFont& candidate) {
        QSize needed = QFontMetrics(candidate).size(Qt::TextSingleLine, text());
        // Strict comparison: text exactly as wide as the room still counts as not fitting.
        return needed.width() < room.width() && needed.height() < room.height();
    };
    // A font sized in pixels reports a point size of -1; it is returned unchanged, so paintEvent
    // uses QLabel's own painting.
    if (size <= 0 || fits(font))
        return size;
    do {
        size = nextSmallerPointSize(size);
        font.setPointSizeF(std::max(size, 1.0));
    } while (!fits(font) && size > 6);
    return size;
}

void AutoSizedLabel::paintEvent(QPaintEvent* event) {
    double fitting = fittingPointSize();
    // Equal only when no smaller size was tried, since each step lowers the size.
    if (fitting == font().pointSizeF()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QFont smaller = font();
    smaller.setPointSizeF(std::max(fitting, 1.0));
    painter.setFont(smaller);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {}

namespace {

// `whole` no wider than `characters` average characters of `label`.
QSize atMostCharacters(const QLabel& label, QSize whole, int characters) {
    const QMargins margins = label.contentsMargins();
    // With an average character 7 px wide and margins of 2 + 2, this caps the minimum at 46 px and
    // the preferred width at 284 px; heights pass through unchanged.
    const int most = label.fontMetrics().averageCharWidth() * characters + margins.left() + margins.right();
    return {std::min(whole.width(), most), whole.height()};
}

} // namespace

QSize ElidingLabel::minimumSizeHint() const {
    return atMostCharacters(*this, QLabel::minimumSizeHint(), 6);
}

QSize ElidingLabel::sizeHint() const {
    return atMostCharacters(*this, QLabel::sizeHint(), 40);
}

QString ElidingLabel::shownText() const {
    const int room = contentsRect().width();
    QStringList lines = text().split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideMiddle, room);
    return lines.join(QLatin1Char('\n'));
}

void ElidingLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // Drawing by hand bypasses QLabel's painting, so the disabled colour group is chosen here.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), shown);
}

bool ElidingLabel::event(QEvent* event) {
    // Returning true consumes the event, so QLabel does not show a tool tip of its own as well.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void setHiddenIfChanged(QWidget* widget, bool hidden) {
    if (widget->isHidden() != hidden)
        widget->setHidden(hidden);
}

void selectOnlySegment(const std::vector<QAbstractButton*>& segments, int index) {
    for (std::size_t at = 0; at < segments.size(); ++at)
        segments[at]->setChecked(static_cast<int>(at) == index);
}

bool isDarkAppearance(const QWidget* widget) {
    const QPalette& palette = widget->palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace tandrel
