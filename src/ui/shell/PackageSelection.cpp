#include "ui/shell/PackageSelection.h"

#include "ui/controls/QtText.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

namespace tandrel {

void onFolderShown(QFileDialog& dialog, std::function<void(const QString& folder)> shown) {
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog, std::move(shown),
                         Qt::QueuedConnection);
}

void selectPackageBeside(QFileDialog& dialog, const std::filesystem::path& package) {
    const QString name = qt(package.filename().string());
    dialog.setDirectory(qt(package.parent_path().string()));
    dialog.selectFile(name);
    // The dialog leaves a name field that has the focus as it is.
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        field->setText(name);
}

} // namespace tandrel
