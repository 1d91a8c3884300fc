/*
 * Backs the scene file questions with the program's save and open dialogs: each call builds a
 * dialog on the heap, marks it to delete itself on close, and hands the continuation to its ask,
 * which returns at once.
 */
#include "ui/shell/SceneFileDialogs.h"

#include "ui/shell/OpenSceneDialog.h"
#include "ui/shell/SaveSceneDialog.h"

namespace tandrel {

namespace {

class QtSceneFileDialogs final : public SceneFileDialogs {
public:
    explicit QtSceneFileDialogs(AlertPresenter& alerts) : alerts_(alerts) {}

    // Each dialog goes once answered, or with the window it is modal to.
    void chooseSaveTarget(QWidget* parent, const SaveQuestion& question, Chosen chosen) override {
        auto* dialog = new SaveSceneDialog(parent, question, alerts_);
        // Freed once closed, so nothing else needs to hold or delete it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->ask(std::move(chosen));
    }
    void chooseOpenTarget(QWidget* parent, Chosen chosen) override {
        auto* dialog = new OpenSceneDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->ask(std::move(chosen));
    }

private:
    AlertPresenter& alerts_;
};

} // namespace

std::unique_ptr<SceneFileDialogs> makeSceneFileDialogs(AlertPresenter& alerts) {
    return std::make_unique<QtSceneFileDialogs>(alerts);
}

} // namespace tandrel
