/*
 * Makes an overlay widget send its mouse input to a destination widget. It watches its own events
 * and those of every descendant, adding each new child as ChildAdded reports it. It then sends
 * copies of presses, releases, moves, double-clicks and wheel turns to the destination, mapped
 * into its coordinates. With no destination the overlay is transparent to the mouse and forward
 * declines, so events go their usual way.
 */
#include "ui/controls/HitForwardingView.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tandrel {

namespace {

bool isMouseHit(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

} // namespace

HitForwardingView::HitForwardingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void HitForwardingView::setHitDestination(QWidget* destination) {
    destination_ = destination;
    // Transparency follows the destination: with one set the view takes hits, and with none they
    // pass to the views behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents, destination == nullptr);
}

// Recursive, so a child added with its own subtree is watched all the way down.
void HitForwardingView::watch(QObject* child) {
    child->installEventFilter(this);
    for (QObject* grandchild : child->children())
        watch(grandchild);
}

bool HitForwardingView::event(QEvent* event) {
    // The view's own events and those of watched descendants take the same path.
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    if (isMouseHit(event->type()) && forward(event))
        return true;
    return QWidget::event(event);
}

bool HitForwardingView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent*>(event)->child());
    if (isMouseHit(event->type()) && forward(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool HitForwardingView::forward(QEvent* event) {
    if (!destination_)
        return false;
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The position is mapped from the global point, so the copy lands where the pointer is
        // over the destination rather than at the overlay's local coordinates.
        QWheelEvent copy(destination_->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                         wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                         wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QApplication::sendEvent(destination_, &copy);
        // Returning true keeps the original event from the overlay or the child it hit.
        return true;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    QMouseEvent copy(mouse->type(), destination_->mapFromGlobal(mouse->globalPosition()),
                     mouse->scenePosition(), mouse->globalPosition(), mouse->button(), mouse->buttons(),
                     mouse->modifiers(), mouse->pointingDevice());
    QApplication::sendEvent(destination_, &copy);
    return true;
}

} // namespace tandrel
