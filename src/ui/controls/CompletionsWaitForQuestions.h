#pragma once
// A file dialog's name field completes nothing while a question is over the dialog. Its completion
// list is a pop-up, and a pop-up that is up takes every key of the application, whichever window has
// the focus: a list brought up under the question (the folder's listing arriving late shows the
// matches of a name typed before it, on a loaded machine seconds after the name was taken) would take
// the Return or Escape meant for the question, which would never be answered. The field's completer
// is taken off while a modal window blocks the dialog (its own question, or one of the dialog's
// warnings), its list closing with it, and given back once the dialog takes keys again.
// Main thread only.
#include <QObject>
#include <QPointer>

class QCompleter;
class QFileDialog;
class QLineEdit;

namespace tandrel {

class CompletionsWaitForQuestions final : public QObject {
public:
    // Watches `dialog`, and goes with it; nothing where the dialog has no name field of its own (the
    // desktop's dialog).
    static void watch(QFileDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CompletionsWaitForQuestions(QFileDialog& dialog, QLineEdit& field);

    QPointer<QLineEdit> field_;
    // The field's completer while a question is up.
    QPointer<QCompleter> heldCompleter_;
};

} // namespace tandrel
