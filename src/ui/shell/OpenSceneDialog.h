#pragma once
// The dialog that chooses a scene document to open. A scene package is one file here (see
// SceneFileChoice.h): entering one (a double-click), or confirming one selected or typed, chooses it,
// instead of showing what is inside; a folder inside a package is never shown, the package is
// selected beside it instead. A name typed without the package extension names the package. What it
// shows and is given is judged by its names where they tell, else looked at on the dialog's worker
// (see DialogLooks.h): a name taken is answered once its look is back, and no other is taken meanwhile.
#include "ui/shell/DialogLooks.h"
#include "ui/shell/SceneFileDialogs.h"

#include <QFileDialog>

#include <filesystem>
#include <optional>

namespace tandrel {

class OpenSceneDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit OpenSceneDialog(QWidget* parent = nullptr);

    // Opens the dialog, modal to its parent's window; the document chosen, or none when cancelled,
    // comes to `chosen` from the event loop once it closes.
    void ask(SceneFileDialogs::Chosen chosen);

    void accept() override;

private:
    // Chooses the folder and closes the dialog when it is a package; leaves it for the folder beside
    // its package when it lies in one.
    void enterFolder(const QString& folder);
    // The same for what was found of `entered`: the package it lies in (not is), or whether it is one.
    void enterFolderAsFound(const std::filesystem::path& entered,
                            const std::optional<std::filesystem::path>& package, bool isPackage);
    void choose(const std::filesystem::path& document);

    std::optional<std::filesystem::path> chosen_;
    // A name taken is being looked at.
    bool judging_ = false;
    DialogLooks looks_;
};

} // namespace tandrel
