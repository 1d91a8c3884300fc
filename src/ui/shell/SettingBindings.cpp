/*
 * Ties a check box, spin box or combo box to one stored setting in both directions. Each bind
 * function first copies the stored value into the control and repeats that copy whenever the
 * defaults report a change, with the control's signals blocked so the copy is not written back.
 * The control's own change signal writes the new value only when it differs from the stored one.
 * The observation is held by a child object of the control, so it ends when the control is
 * destroyed.
 */
#include "ui/shell/SettingBindings.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace tandrel {

namespace {

// Holds the observation for as long as its control lives.
class SettingObserver final : public QObject {
public:
    // The control is the Qt parent, so this object and the observation it holds are deleted with
    // the control.
    SettingObserver(QObject* control, ScopedObserver observer)
        : QObject(control), observer_(std::move(observer)) {}

private:
    ScopedObserver observer_;
};

// Shows the current value at once, then again on every change; the defaults must outlive the
// control, since the lambdas keep a reference to them.
void follow(QObject* control, UserDefaults& defaults, const std::function<void()>& update) {
    update();
    new SettingObserver(control, defaults.observeChanges(update));
}

} // namespace

void bindCheckBox(QCheckBox* box, UserDefaults& defaults, const char* key) {
    // A copy, so the lambdas do not depend on the caller's string staying alive.
    std::string name = key;
    follow(box, defaults, [box, &defaults, name] {
        // Without the blocker, setChecked would emit toggled and start a write back from inside
        // the change notification.
        QSignalBlocker blocker(box);
        box->setChecked(defaults.boolForKey(name));
    });
    QObject::connect(box, &QCheckBox::toggled, box, [&defaults, name](bool on) {
        if (defaults.boolForKey(name) != on)
            defaults.set(name, on);
    });
}

void bindSpinBox(QSpinBox* box, UserDefaults& defaults, const char* key) {
    std::string name = key;
    follow(box, defaults, [box, &defaults, name] {
        QSignalBlocker blocker(box);
        box->setValue(static_cast<int>(defaults.integerForKey(name)));
    });
    QObject::connect(box, &QSpinBox::valueChanged, box, [&defaults, name](int value) {
        if (defaults.integerForKey(name) != value)
            defaults.set(name, value);
    });
}

void bindComboBox(QComboBox* box, UserDefaults& defaults, const char* key) {
    std::string name = key;
    follow(box, defaults, [box, &defaults, name] {
        QSignalBlocker blocker(box);
        int index = box->findData(static_cast<int>(defaults.integerForKey(name)));
        // findData gives -1 when no entry carries the stored value: a stored 7 with entries 0, 1
        // and 2 shows the first entry, and with signals blocked that 0 is not written back.
        box->setCurrentIndex(index < 0 ? 0 : index);
    });
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, &defaults, name](int index) {
        int value = box->itemData(index).toInt();
        if (defaults.integerForKey(name) != value)
            defaults.set(name, value);
    });
}

} // namespace tandrel
