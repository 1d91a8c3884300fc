#include "ui/shell/OpenSceneDialog.h"

#include "document/DocumentTypes.h"
#include "document/ScenePackage.h"
#include "ui/controls/QtText.h"
#include "ui/shell/DocumentsFolder.h"

#include <system_error>

namespace tandrel {

bool isScenePackageFolder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) &&
           std::filesystem::is_regular_file(folder / std::string(sceneFileName), error);
}

OpenSceneDialog::OpenSceneDialog(QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Open Scene"), documentsFolder(),
                  QStringLiteral("Scenes (*.") + qt(std::string(scenePackageExtension)) +
                      QStringLiteral(" *.") + qt(std::string(gammaToolExtension)) + QStringLiteral(")")) {
    setObjectName(QStringLiteral("openSceneDialog"));
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The desktop's own dialog would walk into a package like into any folder.
    setOption(QFileDialog::DontUseNativeDialog);
    connect(this, &QFileDialog::directoryEntered, this, &OpenSceneDialog::choosePackage);
}

std::optional<std::filesystem::path> OpenSceneDialog::choose() {
    package_.reset();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    if (package_)
        return package_;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return std::filesystem::path(files.front().toStdString());
}

void OpenSceneDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && choosePackage(files.front()))
        return;
    QFileDialog::accept();
}

bool OpenSceneDialog::choosePackage(const QString& folder) {
    if (!isScenePackageFolder(folder.toStdString()))
        return false;
    package_ = folder.toStdString();
    QDialog::accept();
    return true;
}

} // namespace tandrel
