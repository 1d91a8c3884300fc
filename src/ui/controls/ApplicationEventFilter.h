#pragma once
// An event filter that watches every event of the application while it lives: the subclass decides
// in eventFilter. Main thread only.
#include <QCoreApplication>
#include <QObject>

namespace tandrel {

class ApplicationEventFilter : public QObject {
public:
    explicit ApplicationEventFilter(QObject* parent = nullptr) : QObject(parent) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ApplicationEventFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
};

} // namespace tandrel
