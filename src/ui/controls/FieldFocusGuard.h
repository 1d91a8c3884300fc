#pragma once
// Keeps keys meant for a text field from reaching the show. In a window where some keys act on the
// show whatever has the focus (the document window's digits perform cues, a list's type-ahead moves
// a group), a key typed right after the operator clicked a field must not go live: a click on a
// greyed field, which cannot take the focus, moves it to a quiet place that swallows typing; and a
// field that goes away while it has the focus (hidden, greyed or deleted) leaves the focus there
// too, not on whatever Qt would move it to next. Main thread only.
#include <QPointer>
#include <QWidget>

namespace tandrel {

// Where typing goes when it must go nowhere: characters typed here are dropped; keys without text
// (arrows, function keys) go on to the window. Never reached with the tab key.
class QuietFocusPlace final : public QWidget {
public:
    explicit QuietFocusPlace(QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Whether `widget` is, or is inside, a field the operator types into (line edits, spin boxes, text
// edits, editable combo boxes); answers that field, or none.
QWidget* typingField(QWidget* widget);

class FieldFocusGuard final : public QObject {
public:
    // Guards the fields inside `window`, with a quiet place of its own there.
    explicit FieldFocusGuard(QWidget& window);
    ~FieldFocusGuard() override;

    QuietFocusPlace& quietPlace() const { return *quiet_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    bool guards(const QWidget* widget) const;
    void quietenLater();

    QWidget& window_;
    QuietFocusPlace* quiet_;
    // The field that has the focus now (compared by address only: it may be going away).
    QWidget* field_ = nullptr;
};

} // namespace tandrel
