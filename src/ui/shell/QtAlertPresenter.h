#pragma once
// Alerts of the application logic as message boxes, modal to the window they are about (the active
// one) and no other; the chosen button's index comes back.
#include "app/Alert.h"

class QWidget;

namespace tandrel {

class QtAlertPresenter final : public AlertPresenter {
public:
    explicit QtAlertPresenter(QWidget* parent = nullptr) : parent_(parent) {}
    std::size_t run(const Alert& alert) override;

private:
    QWidget* parent_;
};

} // namespace tandrel
