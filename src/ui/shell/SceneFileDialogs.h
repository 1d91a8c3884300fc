#pragma once
// Where the document controller asks the operator for a show to save or open: the dialogs, or what a
// test answers in their place. As every question (see Alert.h), a dialog never waits: the call shows
// it and returns, and the choice comes later, from the event loop, to the continuation.
#include <filesystem>
#include <functional>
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
    using Chosen = std::function<void(std::optional<std::filesystem::path> file)>;
    virtual ~SceneFileDialogs() = default;
    // The package to write, confirmed by the operator where something stands there; none when
    // cancelled.
    virtual void chooseSaveTarget(QWidget* parent, const SaveQuestion& question, Chosen chosen) = 0;
    // The document to open; none when cancelled.
    virtual void chooseOpenTarget(QWidget* parent, Chosen chosen) = 0;
};

// The program's own dialogs, asking and refusing through `alerts`.
std::unique_ptr<SceneFileDialogs> makeSceneFileDialogs(AlertPresenter& alerts);

} // namespace tandrel
