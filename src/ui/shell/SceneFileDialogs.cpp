#include "ui/shell/SceneFileDialogs.h"

#include "ui/shell/OpenSceneDialog.h"
#include "ui/shell/SaveSceneDialog.h"

namespace tandrel {

namespace {

class QtSceneFileDialogs final : public SceneFileDialogs {
public:
    explicit QtSceneFileDialogs(AlertPresenter& alerts) : alerts_(alerts) {}

    std::optional<std::filesystem::path> chooseSaveTarget(QWidget* parent,
                                                          const SaveQuestion& question) override {
        SaveSceneDialog dialog(parent, question, alerts_);
        return dialog.choose();
    }
    std::optional<std::filesystem::path> chooseOpenTarget(QWidget* parent) override {
        OpenSceneDialog dialog(parent);
        return dialog.choose();
    }

private:
    AlertPresenter& alerts_;
};

} // namespace

std::unique_ptr<SceneFileDialogs> makeSceneFileDialogs(AlertPresenter& alerts) {
    return std::make_unique<QtSceneFileDialogs>(alerts);
}

} // namespace tandrel
