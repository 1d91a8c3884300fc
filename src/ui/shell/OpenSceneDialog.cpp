/*
 * Runs a non-native file dialog in which a scene package is taken like a file. Every folder the
 * dialog comes to show goes to enterFolder, and every name confirmed goes to accept; each settles
 * the case from names where it can, and otherwise by a look whose answer runs back on the dialog.
 * A package found goes to choose, which stores it in chosen_ and closes, and ask then reports
 * chosen_ ahead of the list's selection.
 */
#include "ui/shell/OpenSceneDialog.h"

#include "document/DocumentTypes.h"
#include "ui/controls/CompletionsWaitForQuestions.h"
#include "ui/controls/QtText.h"
#include "ui/shell/DocumentsFolder.h"
#include "ui/shell/PackageSelection.h"
#include "ui/shell/QuestionDialogs.h"
#include "ui/shell/SceneFileChoice.h"

namespace tandrel {

// The filter lists both extensions, so both kinds of scene file show.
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
    // A choice left from an earlier asking must not answer this one.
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
    // While a look is out, further confirmations are dropped, not queued.
    if (judging_)
        return;
    dropSelectionBesideTypedName(*this);
    const QStringList files = selectedFiles();
    // With no name or several, there is nothing to judge and the base dialog takes it.
    if (files.size() != 1)
        return QFileDialog::accept();
    judging_ = true;
    looks_.look([folder = directory().absolutePath().toStdString(),
                 typed = std::filesystem::path(files.front().toStdString()), this]() -> DialogLooks::Answer {
        const std::filesystem::path document = openTarget(folder, typed);
        // Also taken as a package when openTarget resolved the typed name to another place.
        const bool package = isScenePackage(document) || !samePlace(document, typed);
        return [document, package, this] {
            judging_ = false;
            // The dialog may have closed while the look was out.
            if (!isVisible())
                return;
            if (package)
                return choose(document);
            QFileDialog::accept();
        };
    });
}

void OpenSceneDialog::enterFolder(const QString& folder) {
    const std::filesystem::path entered = folder.toStdString();
    // A package's name tells: its folder opens it, a folder inside it leaves it.
    if (const auto named = namedPackageAround(entered)) {
        std::filesystem::path shown = std::filesystem::absolute(entered).lexically_normal();
        // A trailing separator leaves no filename: "/a/b/" stays "/a/b/" after normalizing, and
        // parent_path gives "/a/b" to compare with the package.
        if (!shown.has_filename())
            shown = shown.parent_path();
        return enterFolderAsFound(entered, *named == shown ? std::nullopt : named, *named == shown);
    }
    // Reached through a link: only a look tells.
    looks_.look([entered, folder, this]() -> DialogLooks::Answer {
        auto package = enclosingPackage(entered);
        if (package && samePlace(*package, entered))
            package.reset();
        const bool isPackage = !package && isScenePackage(entered);
        return [entered, package = std::move(package), isPackage, folder, this] {
            // Dropped if the dialog has moved to another folder meanwhile.
            if (directory().absolutePath() == folder)
                enterFolderAsFound(entered, package, isPackage);
        };
    });
}

void OpenSceneDialog::enterFolderAsFound(const std::filesystem::path& entered,
                                         const std::optional<std::filesystem::path>& package,
                                         bool isPackage) {
    if (package)
        selectPackageBeside(*this, *package);
    else if (isPackage)
        choose(entered);
}

void OpenSceneDialog::choose(const std::filesystem::path& document) {
    chosen_ = document;
    // QDialog's accept closes the dialog without QFileDialog's handling of the selection.
    QDialog::accept();
}

} // namespace tandrel
