/*
 * Filters events on a file dialog and on its name field's completion pop-up. WindowBlocked and
 * WindowUnblocked on the dialog set and clear blocked_. The pop-up is hidden when the dialog
 * becomes blocked, and again after each Show while it stays blocked.
 */
#include "ui/controls/CompletionsWaitForQuestions.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

namespace tandrel {

void CompletionsWaitForQuestions::watch(QFileDialog& dialog) {
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (field->completer())
            new CompletionsWaitForQuestions(dialog, *field);
}

CompletionsWaitForQuestions::CompletionsWaitForQuestions(QFileDialog& dialog, QLineEdit& field)
    : QObject(&dialog), list_(field.completer()->popup()) {
    dialog.installEventFilter(this);
    list_->installEventFilter(this);
}

bool CompletionsWaitForQuestions::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::WindowUnblocked && watched == parent())
        blocked_ = false;
    else if (type == QEvent::WindowBlocked && watched == parent()) {
        blocked_ = true;
        if (list_)
            list_->hide();
    } else if (type == QEvent::Show && watched == list_ && blocked_)
        // A widget hidden while it is being shown would leave its window on the screen.
        QMetaObject::invokeMethod(list_, &QWidget::hide, Qt::QueuedConnection);
    // Every event passes on: the filter only hides the list and never swallows anything.
    return QObject::eventFilter(watched, event);
}

} // namespace tandrel
