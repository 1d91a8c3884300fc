#include "ui/shell/OpenSceneDialog.h"

#include "document/DocumentTypes.h"
#include "ui/controls/CompletionsWaitForQuestions.h"
#include "ui/controls/QtText.h"
#include "ui/shell/DocumentsFolder.h"
#include "ui/shell/PackageSelection.h"
#include "ui/shell/QuestionDialogs.h"
#include "ui/shell/SceneFileChoice.h"

namespace tandrel {

OpenSceneDialog::OpenSceneDialog(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Open Scene"), documentsFolder(),
                  QStringLiteral("Scenes (*.") + qt(std::string(scenePackageExtension)) +
                      QStringLiteral(" *.") + qt(std::string(gammaToolExtension)) + QStringLiteral(")")) {
    setObjectName(QStringLiteral("openSceneDialog"));
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The desktop's own dialog would walk into a package like into any folder.
    setOption(QFileDialog::DontUseNativeDialog);
    listPackagesAsFiles(*this);
    CompletionsWaitForQuestions::watch(*this);
    onFolderShown(*this, [this](const QString& folder) { enterFolder(folder); });
}

void OpenSceneDialog::ask(SceneFileDialogs::Chosen chosen) {
    chosen_.reset();
    tellOnceClosed(*this, std::move(chosen), [this]() -> std::optional<std::filesystem::path> {
        if (chosen_)
            return chosen_;
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return std::nullopt;
        return std::filesystem::path(files.front().toStdString());
    });
}

void OpenSceneDialog::accept() {
    dropSelectionBesideTypedName(*this);
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const std::filesystem::path typed = files.front().toStdString();
        const std::filesystem::path document = openTarget(directory().absolutePath().toStdString(), typed);
        if (isScenePackage(document) || !samePlace(document, typed)) {
            choose(document);
            return;
        }
    }
    QFileDialog::accept();
}

void OpenSceneDialog::enterFolder(const QString& folder) {
    const std::filesystem::path entered = folder.toStdString();
    if (const auto package = enclosingPackage(entered); package && !samePlace(*package, entered)) {
        selectPackageBeside(*this, *package);
    } else if (isScenePackage(entered)) {
        choose(entered);
    }
}

void OpenSceneDialog::choose(const std::filesystem::path& document) {
    chosen_ = document;
    QDialog::accept();
}

} // namespace tandrel
