#include "ui/shell/SaveSceneDialog.h"

#include "app/Alert.h"
#include "document/DocumentTypes.h"
#include "ui/controls/CompletionsWaitForQuestions.h"
#include "ui/controls/QtText.h"
#include "ui/shell/PackageSelection.h"
#include "ui/shell/QuestionDialogs.h"
#include "ui/shell/SceneFileChoice.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>

namespace tandrel {

SaveSceneDialog::SaveSceneDialog(QWidget* parent, const SaveQuestion& question, AlertPresenter& alerts)
    : QFileDialog(parent, qt(question.title), qt(folderOutsideNamedPackages(question.folder).string()),
                  QStringLiteral("Scenes (*.") + qt(std::string(scenePackageExtension)) +
                      QStringLiteral(")")),
      openPackages_(question.openPackages), alerts_(alerts) {
    setObjectName(QStringLiteral("saveSceneDialog"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The desktop's own dialog would walk into a package like into any folder.
    setOption(QFileDialog::DontUseNativeDialog);
    // Its own question would look at the name as typed, not at the package it becomes.
    setOption(QFileDialog::DontConfirmOverwrite);
    selectFile(qt(question.name));
    listPackagesAsFiles(*this);
    CompletionsWaitForQuestions::watch(*this);
    onFolderShown(*this, [this](const QString& folder) { leavePackage(folder); });
    // The dialog calls a folder named in the field or chosen in the list a place to open; a package is
    // saved over. Queued: the dialog labels the button on the same change first, also once the
    // folder's listing arrives and chooses the name proposed.
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(field, &QLineEdit::textChanged, this, &SaveSceneDialog::labelSaveButton,
                Qt::QueuedConnection);
    connect(this, &QFileDialog::currentChanged, this, &SaveSceneDialog::labelSaveButton,
            Qt::QueuedConnection);
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, &SaveSceneDialog::labelSaveButton,
                Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &SaveSceneDialog::labelSaveButton, Qt::QueuedConnection);
    // The folder it starts in may lie in a package through a link: the hook above came after it.
    leavePackage(directory().absolutePath());
}

void SaveSceneDialog::ask(SceneFileDialogs::Chosen chosen) {
    chosen_.reset();
    tellOnceClosed(*this, std::move(chosen), [this] { return chosen_; });
}

void SaveSceneDialog::accept() {
    if (questionUp_) {
        // Its box closed, the answer is on its way from the event loop: the Return typed right after
        // the answer acts once it came, on the dialog as the answer leaves it (asking anew after
        // Cancel, nothing once Replace chose the show).
        if (questionBoxShown_ && !(questionBox_ && questionBox_->isVisible()))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!questionUp_ && isVisible())
                        accept();
                },
                Qt::QueuedConnection);
        return;
    }
    if (judging_)
        return;
    // A completion list left up would hold the keyboard over the question (or over the window once
    // the dialog goes), and hand its Return to the name field.
    if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (QCompleter* completer = field->completer(); completer && completer->popup())
            completer->popup()->hide();
    dropSelectionBesideTypedName(*this);
    const QStringList files = selectedFiles();
    if (files.size() != 1)
        return;
    judging_ = true;
    looks_.look([folder = directory().absolutePath().toStdString(), typed = files.front().toStdString(),
                 openPackages = openPackages_, this]() -> DialogLooks::Answer {
        return [target = saveTarget(folder, typed, openPackages), this] {
            judging_ = false;
            if (isVisible())
                take(target);
        };
    });
}

void SaveSceneDialog::take(const SaveTarget& target) {
    switch (target.kind) {
    case SaveTarget::Kind::enterFolder:
        setDirectory(qt(target.path.string()));
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->clear();
        return;
    case SaveTarget::Kind::refuse:
        askAbout({Alert::Style::warning, target.message, target.informativeText, {"OK"}}, {});
        return;
    case SaveTarget::Kind::confirmReplace:
        // Return keeps the show: only the button itself replaces it. The dialog may have gone meanwhile
        // (with its window), or been answered otherwise.
        askAbout({Alert::Style::warning, target.message, target.informativeText, {"Replace", "Cancel"}, 1},
                 [this, package = target.path](std::size_t button) {
                     if (isVisible() && button == 0)
                         choose(package);
                 });
        return;
    case SaveTarget::Kind::save:
        break;
    }
    choose(target.path);
}

void SaveSceneDialog::askAbout(const Alert& question, std::function<void(std::size_t button)> answered) {
    questionUp_ = true;
    alerts_.ask(question, [dialog = QPointer(this), answered = std::move(answered)](std::size_t button) {
        if (!dialog)
            return;
        dialog->questionUp_ = false;
        dialog->questionBox_.clear();
        dialog->questionBoxShown_ = false;
        if (answered)
            answered(button);
    });
    // The question's box, where it shows as a modal widget (opened within the call, over the dialog
    // or its window): once the box closed, its answer is on its way.
    QWidget* modal = QApplication::activeModalWidget();
    questionBoxShown_ = questionUp_ && modal && modal != this;
    questionBox_ = questionBoxShown_ ? modal : nullptr;
}

void SaveSceneDialog::choose(const std::filesystem::path& package) {
    chosen_ = package;
    QDialog::accept();
}

QAbstractButton* SaveSceneDialog::acceptButton() const {
    auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>{})
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    return nullptr;
}

void SaveSceneDialog::labelSaveButton() {
    const QStringList files = selectedFiles();
    // By its name: a package is saved over, anything else so named is refused once taken.
    if (auto* button = acceptButton();
        button && files.size() == 1 && hasPackageExtension(files.front().toStdString()))
        button->setText(tr("&Save"));
}

void SaveSceneDialog::leavePackage(const QString& folder) {
    if (const auto named = namedPackageAround(folder.toStdString()))
        return selectPackageBeside(*this, *named);
    looks_.look([shown = folder.toStdString(), folder, this]() -> DialogLooks::Answer {
        return [package = enclosingPackage(shown), folder, this] {
            if (package && directory().absolutePath() == folder)
                selectPackageBeside(*this, *package);
        };
    });
}

} // namespace tandrel
