#pragma once
// Alerts of the application logic as message boxes, modal to the window they are about (the active
// one) and no other, opened without a loop of their own: the chosen button's index comes back to the
// caller's continuation once the box closes (see Alert.h).
#include "app/Alert.h"

class QWidget;

namespace tandrel {

class QtAlertPresenter final : public AlertPresenter {
public:
    explicit QtAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}
    void ask(const Alert& alert, Answered answered) override;

private:
    QWidget* parent_;
};

} // namespace tandrel
