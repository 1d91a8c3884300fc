#include "ui/shell/QtAlertPresenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

namespace tandrel {

namespace {

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
    case Alert::Style::informational:
        return QMessageBox::Information;
    case Alert::Style::critical:
        return QMessageBox::Critical;
    case Alert::Style::warning:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

std::size_t QtAlertPresenter::run(const Alert& alert) {
    QMessageBox box(parent_);
    box.setObjectName(QStringLiteral("alert"));
    box.setIcon(iconFor(alert.style));
    // The question goes whole in the text; a title bar would cut it short.
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setAccessibleName(QString::fromStdString(alert.message));
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    if (buttons.empty())
        buttons.push_back(box.addButton(QMessageBox::Ok));
    box.setDefaultButton(
        qobject_cast<QPushButton*>(buttons[std::min(alert.defaultButton, buttons.size() - 1)]));
    // Escape is the last button ("Cancel" where there are several).
    box.setEscapeButton(buttons.back());
    box.exec();
    for (std::size_t at = 0; at < buttons.size(); ++at)
        if (box.clickedButton() == buttons[at])
            return at;
    // Closed without a button: the last one, which is the cancelling one where there are several.
    return buttons.size() - 1;
}

} // namespace tandrel
