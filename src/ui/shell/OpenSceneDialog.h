#pragma once
// The dialog that chooses a scene document to open. A scene package is a folder: entering one (a
// double-click), or confirming one selected or typed, chooses it, as the file manager opens it,
// instead of showing what is inside.
#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tandrel {

// True for a folder that holds a scene file.
bool isScenePackageFolder(const std::filesystem::path& folder);

class OpenSceneDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit OpenSceneDialog(QWidget* parent = nullptr);

    // Runs the dialog; the document chosen, or none when cancelled.
    std::optional<std::filesystem::path> choose();

    void accept() override;

private:
    // Chooses the folder and closes the dialog when it is a package.
    bool choosePackage(const QString& folder);

    std::optional<std::filesystem::path> package_;
};

} // namespace tandrel
