#include "ui/window/AlertSheet.h"

#include "app/Alert.h"
#include "ui/controls/QtText.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace tandrel {

void presentAlertSheet(QWidget* window, const Alert& alert, const QString& objectName) {
    // The question goes whole in the text; a title bar would cut it short.
    auto* box = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                qt(alert.message), QMessageBox::NoButton, window);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(qt(alert.informativeText));
    for (const std::string& button : alert.buttons)
        box->addButton(qt(button), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace tandrel
