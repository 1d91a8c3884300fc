#include "ui/shell/QtAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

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

// Room for the title bar's buttons and frame beside the title.
constexpr int titleBarControlsWidth = 160;

} // namespace

std::size_t QtAlertPresenter::run(const Alert& alert) {
    // Only the window it is about waits for the answer: every other window's menus and cue keys go on.
    QWidget* owner = parent_ ? parent_ : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("alert"));
    box.setIcon(iconFor(alert.style));
    // The question goes whole in the text; a title bar would cut it short. The title is read whole too:
    // the box is at least as wide as its title bar needs.
    box.setWindowTitle(QApplication::applicationDisplayName());
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box.windowTitle()) +
            titleBarControlsWidth;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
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
