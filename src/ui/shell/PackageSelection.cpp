#include "ui/shell/PackageSelection.h"

#include "ui/controls/QtText.h"

#include "document/ShowPackage.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace tandrel {

namespace {

class PackageIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        return isScenePackage(info.filePath().toStdString()) ? icon(QFileIconProvider::File)
                                                             : QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        return isScenePackage(info.filePath().toStdString()) ? QStringLiteral("Scene")
                                                             : QFileIconProvider::type(info);
    }
};

PackageIcons& packageIcons() {
    // A dialog does not own its icon provider: this one serves every dialog for the process.
    static PackageIcons* const icons = new PackageIcons;
    return *icons;
}

} // namespace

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

void dropSelectionBesideTypedName(QFileDialog& dialog) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!field || field->text().isEmpty() || !list || !list->selectionModel() || !model)
        return;
    const QString typed = QDir::cleanPath(dialog.directory().absoluteFilePath(field->text()));
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    if (selected.size() != 1 || QDir::cleanPath(model->filePath(selected.front())) != typed)
        list->selectionModel()->clearSelection();
}

void listPackagesAsFiles(QFileDialog& dialog) {
    dialog.setIconProvider(&packageIcons());
}

QIcon recentShowIcon() {
    return packageIcons().icon(QFileIconProvider::File);
}

} // namespace tandrel
