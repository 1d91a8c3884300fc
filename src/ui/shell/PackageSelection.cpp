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

// By the entry's name alone: the list asks on the window's thread too, for every row it shows, and a
// folder on a volume that does not answer would hold it there. A package reached through a link named
// otherwise is listed as a folder, and opened or left whole once entered.
class PackageIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override {
        return namesPackage(info) ? icon(QFileIconProvider::File) : QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override {
        return namesPackage(info) ? QStringLiteral("Scene") : QFileIconProvider::type(info);
    }

private:
    static bool namesPackage(const QFileInfo& info) {
        return hasPackageExtension(info.fileName().toStdString());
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
