#include "ui/controls/CompletionsWaitForQuestions.h"

#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>

namespace tandrel {

void CompletionsWaitForQuestions::watch(QFileDialog& dialog) {
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        new CompletionsWaitForQuestions(dialog, *field);
}

CompletionsWaitForQuestions::CompletionsWaitForQuestions(QFileDialog& dialog, QLineEdit& field)
    : QObject(&dialog), field_(&field) {
    dialog.installEventFilter(this);
}

bool CompletionsWaitForQuestions::eventFilter(QObject* watched, QEvent* event) {
    if (!field_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowBlocked) {
        QCompleter* completer = field_->completer();
        // The field would delete a completer of its own as it lets go of it.
        if (completer && completer->parent() != field_) {
            heldCompleter_ = completer;
            field_->setCompleter(nullptr);
        }
    } else if (event->type() == QEvent::WindowUnblocked && heldCompleter_ && !field_->completer()) {
        field_->setCompleter(heldCompleter_);
        heldCompleter_.clear();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tandrel
