#pragma once
// A file dialog's completion list never stays up while a question is over the dialog. The list is a
// pop-up, and a pop-up that is up takes every key of the application, whichever window has the
// focus: a list brought up under the question (the folder's listing arriving late completes a name
// typed before it, on a loaded machine seconds after the name was taken) would take the Return or
// Escape meant for the question, which would never be answered. While a modal window blocks the
// dialog (its own question, or one of the dialog's warnings) the list is closed, and closed again
// as soon as it comes up. The completer itself is left as it is, on the field: taken off and given
// back, it came back completing from another folder.
// Main thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>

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

    QPointer<QWidget> list_;
    bool blocked_ = false;
};

} // namespace tandrel
