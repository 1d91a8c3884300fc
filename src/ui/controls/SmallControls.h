#pragma once
// Small controls and helpers the windows share: a button with a remembered on/off value, an action
// that shows only while enabled, a label that shrinks its font to fit, one that elides its text to
// fit, and helpers on widgets.
#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <vector>

class QAbstractButton;

namespace tandrel {

// A checkable button whose `on` is the value last assigned or first read (a partly checked state
// reads as on); clicks change the button, not the value.
class ToggleButton final : public QPushButton {
public:
    explicit ToggleButton(QWidget* parent = nullptr);
    bool isOn();
    void setOn(bool on);

private:
    std::optional<bool> on_;
};

// Visible exactly while enabled: commands that do not apply leave their menu instead of greying.
// Set its state through setEnabled here, which shows or hides it in the same step.
class AutoHidingAction final : public QAction {
public:
    explicit AutoHidingAction(const QString& text, QObject* parent = nullptr);
    void setEnabled(bool enabled);
};

// The next smaller size a label tries when its text does not fit: ceil(p * 0.97) - 1.
double nextSmallerPointSize(double pointSize);

// Draws its text in a smaller font, step by step down to 6 points, when it does not fit; its own
// font stays as set.
class AutoSizedLabel final : public QLabel {
public:
    explicit AutoSizedLabel(QWidget* parent = nullptr);
    // The point size the text is drawn at in the label's current size.
    double fittingPointSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows each line of its text whole when it has room, else elided in the middle (a file name keeps
// its start and its extension), the whole text then in its tool tip. It needs the width of a few
// characters and asks for no more than a usual name's, so that no name, however long, widens the
// window it is in.
class ElidingLabel final : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The lines as drawn in the label's current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Without a tool tip of its own, an elided label's tells its whole text.
    bool event(QEvent* event) override;
};

// Sets the hidden flag only when it differs.
void setHiddenIfChanged(QWidget* widget, bool hidden);
// Checks the button at `index` and unchecks every other one; an index outside unchecks all.
void selectOnlySegment(const std::vector<QAbstractButton*>& segments, int index);
// Whether the widget's palette is a dark one (its window colour darker than its text).
bool isDarkAppearance(const QWidget* widget);

} // namespace tandrel
