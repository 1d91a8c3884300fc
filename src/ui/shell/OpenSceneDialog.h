#pragma once
// The dialog that chooses a scene document to open. A scene package is one file here (see
// SceneFileChoice.h): entering one (a double-click), or confirming one selected or typed, chooses it,
// instead of showing what is inside; a folder inside a package is never shown, the package is
// selected beside it instead. A name typed without the package extension names the package.
#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tandrel {

class OpenSceneDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit OpenSceneDialog(QWidget* parent = nullptr);

    // Runs the dialog; the document chosen, or none when cancelled.
    std::optional<std::filesystem::path> choose();

    void accept() override;

private:
    // Chooses the folder and closes the dialog when it is a package; leaves it for the folder beside
    // its package when it lies in one.
    void enterFolder(const QString& folder);
    void choose(const std::filesystem::path& document);

    std::optional<std::filesystem::path> chosen_;
};

} // namespace tandrel
