#pragma once
// The dialog that chooses where a scene package is saved. A package is one file here: entering one
// selects it instead of showing what is inside, and the name typed is checked as the package it
// becomes (see SceneFileChoice.h): a show that stands there is replaced only once the operator
// confirms, and a save inside a package or onto one open in another window is refused.
// One question at a time: while the dialog's question is up it takes no name (a Return that still
// reaches its name field, a held key's repeats or one the completion list hands on, asks nothing
// again), and the completion list closes as a name is taken and stays closed while the question is
// up (see CompletionsWaitForQuestions.h), so that the question has the keys. A Return typed once the
// question's box closed, before its answer came, acts on the dialog as the answer leaves it. What the
// dialog shows and is given is looked at on its worker (see DialogLooks.h), or judged by its name
// alone: a name taken is answered once its look is back, and no other is taken meanwhile.
#include "app/Alert.h"
#include "ui/shell/DialogLooks.h"
#include "ui/shell/SceneFileDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPointer>

#include <functional>

namespace tandrel {

struct SaveTarget;

class SaveSceneDialog final : public QFileDialog {
    Q_OBJECT

public:
    SaveSceneDialog(QWidget* parent, const SaveQuestion& question, AlertPresenter& alerts);

    // Opens the dialog, modal to its parent's window; the package chosen, or none when cancelled,
    // comes to `chosen` from the event loop once it closes.
    void ask(SceneFileDialogs::Chosen chosen);

    void accept() override;
    // The button that saves (or, for a folder named, opens it), whatever it reads.
    QAbstractButton* acceptButton() const;

private:
    // "Save" on the button while the field names a package, which the dialog would call "Open".
    void labelSaveButton();
    // Does what the name taken asks for, as its look found.
    void take(const SaveTarget& target);
    void choose(const std::filesystem::path& package);
    // Asks `question` about the name taken; `answered` hears the button while the dialog is there.
    void askAbout(const Alert& question, std::function<void(std::size_t button)> answered);
    // Leaves a package entered (or a folder inside one) for the folder beside it, the package selected:
    // at once where the folder's names tell, else once its look found it one (through a link) while
    // the dialog still shows it.
    void leavePackage(const QString& folder);

    std::vector<std::filesystem::path> openPackages_;
    AlertPresenter& alerts_;
    std::optional<std::filesystem::path> chosen_;
    bool questionUp_ = false;
    // The box the question up shows in, when it shows as a modal widget.
    QPointer<QWidget> questionBox_;
    bool questionBoxShown_ = false;
    // A name taken is being looked at.
    bool judging_ = false;
    DialogLooks looks_;
};

} // namespace tandrel
