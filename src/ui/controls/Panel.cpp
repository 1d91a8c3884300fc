/*
 * Turns Qt's show, hide and resize events into the panel hooks: the base handler runs before the
 * hook on show and resize, and after it on hide.
 */
#include "ui/controls/Panel.h"

#include <QShowEvent>

namespace tandrel {

void Panel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    panelWillAppear();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                panelDidAppear();
        },
        Qt::QueuedConnection);
}

void Panel::hideEvent(QHideEvent* event) {
    panelWillDisappear();
    QWidget::hideEvent(event);
}

void Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panelDidLayout();
}

} // namespace tandrel
