#pragma once
// Keeps keys meant for a text field from reaching the show. In a window where some keys act on the
// show whatever has the focus (the document window's digits perform cues, a list's type-ahead moves
// a group), a key typed right after the operator clicked a field must not go live: a click on a
// greyed field, which cannot take the focus, moves it to a quiet place that swallows typing; and a
// field that goes away while it has the focus (hidden, greyed or deleted) leaves the focus there
// too, not on whatever Qt would move it to next. Keys typed after a click in a quiet area (the
// inspector and what shows its panes) never go live either, whatever control took the focus or
// whether any did, until the operator clicks where the show is played (a list, the preview). Main
// thread only.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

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
    // Clicks inside `area` make the keys that follow keys for the area, not for the show.
    void addQuietArea(QWidget& area) { quietAreas_.emplace_back(&area); }
    // Clicks inside `area` give the keys back to the show.
    void addShowArea(QWidget& area) { showAreas_.emplace_back(&area); }
    // The operator moved to a list by keyboard: the keys are for the show again.
    void giveKeysToTheShow() { quietened_ = false; }
    // Whether a key the focus leaves to the window may act on the show: not from a field, the
    // quiet place or a control of a quiet area, nor while the last click in a quiet area was not
    // followed by one in a show area.
    bool keysReachTheShow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    bool guards(const QWidget* widget) const;
    void quietenLater();
    bool inQuietArea(const QWidget* widget) const;
    static bool inArea(const std::vector<QPointer<QWidget>>& areas, const QWidget* widget);
    // The widget a press landed on: the one that saw it first, not a parent it went on to.
    void notePress(QWidget* widget, const QEvent& event);

    QWidget& window_;
    QuietFocusPlace* quiet_;
    // The field that has the focus now (compared by address only: it may be going away).
    QWidget* field_ = nullptr;
    std::vector<QPointer<QWidget>> quietAreas_;
    std::vector<QPointer<QWidget>> showAreas_;
    bool quietened_ = false;
    QPointer<QWidget> pressed_;
    std::uint64_t pressedAt_ = 0;
};

} // namespace tandrel
