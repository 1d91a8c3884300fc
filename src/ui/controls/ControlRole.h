#pragma once
// Every inspector control is found by its role: tests by its objectName, screen readers by its
// accessible name.
#include <QString>
#include <QWidget>

namespace tandrel {

template <class Widget> Widget* withRole(Widget* widget, const QString& role) {
    widget->setObjectName(role);
    widget->setAccessibleName(role);
    return widget;
}

} // namespace tandrel
