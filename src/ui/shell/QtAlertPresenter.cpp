#include "ui/shell/QtAlertPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <deque>
#include <utility>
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

// Alerts no show's window owns (those of the launch, of files opened from outside) are shown one at a
// time, in the order asked: a second would cover the first and take its keys, and the operator would
// answer them out of order.
struct OwnerlessAlerts {
    bool showing = false;
    std::deque<std::pair<Alert, AlertPresenter::Answered>> waiting;
};

OwnerlessAlerts& ownerlessAlerts() {
    static OwnerlessAlerts line;
    return line;
}

// The next ownerless alert, once the one shown was answered.
void showNextOwnerless();

void openBox(QWidget* owner, const Alert& alert, AlertPresenter::Answered answered) {
    if (!owner)
        ownerlessAlerts().showing = true;
    auto* box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->setObjectName(QStringLiteral("alert"));
    box->setIcon(iconFor(alert.style));
    // The question goes whole in the text; a title bar would cut it short. The title is read whole too:
    // the box is at least as wide as its title bar needs.
    box->setWindowTitle(QApplication::applicationDisplayName());
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const int titleWidth =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(box->windowTitle()) +
            titleBarControlsWidth;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    box->setAccessibleName(QString::fromStdString(alert.message));
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons)
        buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    if (buttons.empty())
        buttons.push_back(box->addButton(QMessageBox::Ok));
    box->setDefaultButton(
        qobject_cast<QPushButton*>(buttons[std::min(alert.defaultButton, buttons.size() - 1)]));
    // Escape is the last button ("Cancel" where there are several).
    box->setEscapeButton(buttons.back());
    // Once, when the box closes: by a button, or else by its window's close, which counts as the last
    // button, the cancelling one where there are several. Told from the event loop once the box's own
    // closing is done, as the answer may close the very window the box sits in.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, owned = owner != nullptr, answered = std::move(answered)] {
                         const auto clicked = std::find(buttons.begin(), buttons.end(), box->clickedButton());
                         const std::size_t button = clicked == buttons.end()
                                                        ? buttons.size() - 1
                                                        : std::size_t(clicked - buttons.begin());
                         QMetaObject::invokeMethod(
                             qApp,
                             [answered, button, owned] {
                                 if (answered)
                                     answered(button);
                                 if (!owned)
                                     showNextOwnerless();
                             },
                             Qt::QueuedConnection);
                     });
    box->open();
}

void showNextOwnerless() {
    auto& line = ownerlessAlerts();
    line.showing = false;
    if (line.waiting.empty())
        return;
    auto [alert, answered] = std::move(line.waiting.front());
    line.waiting.pop_front();
    openBox(nullptr, alert, std::move(answered));
}

} // namespace

void QtAlertPresenter::ask(const Alert& alert, Answered answered) {
    // Only the window it is about waits for the answer: every other window's menus and cue keys go on.
    // An alert up is no window an alert is about.
    QWidget* owner = parent_ ? parent_ : QApplication::activeWindow();
    if (owner && owner->objectName() == QLatin1String("alert"))
        owner = nullptr;
    if (!owner && ownerlessAlerts().showing) {
        ownerlessAlerts().waiting.emplace_back(alert, std::move(answered));
        return;
    }
    openBox(owner, alert, std::move(answered));
}

} // namespace tandrel
