#include "ui/controls/FieldFocusGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace tandrel {

QuietFocusPlace::QuietFocusPlace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quietFocusPlace"));
    setFocusPolicy(Qt::NoFocus); // given by code only
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

void QuietFocusPlace::keyPressEvent(QKeyEvent* event) {
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!command && !event->text().isEmpty()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget* typingField(QWidget* widget) {
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
            return widget;
        if (auto* box = qobject_cast<QComboBox*>(widget); box && box->isEditable())
            return widget;
    }
    return nullptr;
}

FieldFocusGuard::FieldFocusGuard(QWidget& window)
    : QObject(&window), window_(window), quiet_(new QuietFocusPlace(&window)) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

FieldFocusGuard::~FieldFocusGuard() {
    qApp->removeEventFilter(this);
}

bool FieldFocusGuard::guards(const QWidget* widget) const {
    return widget && widget->window() == &window_;
}

bool FieldFocusGuard::inArea(const std::vector<QPointer<QWidget>>& areas, const QWidget* widget) {
    return widget && std::any_of(areas.begin(), areas.end(), [widget](const QPointer<QWidget>& area) {
               return area && (widget == area || area->isAncestorOf(widget));
           });
}

bool FieldFocusGuard::inQuietArea(const QWidget* widget) const {
    return inArea(quietAreas_, widget);
}

bool FieldFocusGuard::keysReachTheShow() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == quiet_ || typingField(focus) || inQuietArea(focus))
        return false;
    // Wherever the focus went after that click (a pane hidden under it hands it on to a list).
    return !quietened_;
}

void FieldFocusGuard::notePress(QWidget* widget, const QEvent& event) {
    const auto stamp = static_cast<const QInputEvent&>(event).timestamp();
    // The same press going on to a parent the widget left it to.
    if (pressed_ && stamp == pressedAt_ && widget->isAncestorOf(pressed_))
        return;
    pressed_ = widget;
    pressedAt_ = stamp;
    if (inQuietArea(widget))
        quietened_ = true;
    else if (inArea(showAreas_, widget))
        quietened_ = false;
}

bool FieldFocusGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!guards(widget))
        return false;
    notePress(widget, *event);
    QWidget* field = typingField(widget);
    if (!field || field->isEnabled())
        return false;
    // A greyed field does nothing with the click, and whatever had the focus would take the typing
    // meant for it.
    quiet_->setFocus(Qt::MouseFocusReason);
    return true;
}

void FieldFocusGuard::focusChanged(QWidget* old, QWidget* now) {
    const bool fromField = old && old == field_;
    field_ = guards(now) && typingField(now) ? now : nullptr;
    // Without a new focus the field may be mid-deletion: it is not asked anything then. Where Qt
    // moved the focus on from a field that went away (the next field, a list) typing would still
    // edit the show.
    if (fromField && (!now || !old->isVisible() || !old->isEnabled()))
        quietenLater();
}

void FieldFocusGuard::quietenLater() {
    // Not while Qt is still moving the focus (or deleting the field).
    QTimer::singleShot(0, this, [this, landed = QPointer<QWidget>(QApplication::focusWidget())] {
        if (!window_.isVisible() || !window_.isActiveWindow() || QApplication::focusWidget() != landed)
            return;
        quiet_->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tandrel
