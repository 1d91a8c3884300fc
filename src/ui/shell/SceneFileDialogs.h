#pragma once
// Where the document controller asks the operator for a show to save or open: the dialogs, or what a
// test answers in their place.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tandrel {

class AlertPresenter;

struct SaveQuestion {
    std::string title;
    // Where the dialog starts, and the name it proposes.
    std::filesystem::path folder;
    std::string name;
    // The packages open in other windows, which the save may not take.
    std::vector<std::filesystem::path> openPackages;
};

class SceneFileDialogs {
public:
    virtual ~SceneFileDialogs() = default;
    // The package to write, confirmed by the operator where something stands there; none when
    // cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveTarget(QWidget* parent,
                                                                  const SaveQuestion& question) = 0;
    // The document to open; none when cancelled.
    virtual std::optional<std::filesystem::path> chooseOpenTarget(QWidget* parent) = 0;
};

// The program's own dialogs, asking and refusing through `alerts`.
std::unique_ptr<SceneFileDialogs> makeSceneFileDialogs(AlertPresenter& alerts);

} // namespace tandrel
