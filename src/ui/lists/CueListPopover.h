#pragma once
// The cue list popover: a popup frame anchored below its toolbar button, with the scene's cues and
// their digit keys, a note for a scene without cues, and a name field for the selected cue. A double
// click (or Return) performs the selected cue and closes the popover; Delete removes it; dragging
// rows moves them, or copies them with the copy modifier. Behaviour lives in the cue list
// controller. Main thread only.
#include "ui/lists/CueListController.h"

#include <QFrame>

#include <memory>

class QLabel;
class QLineEdit;

namespace tandrel {

class DragDropOutlineView;
class SceneDocument;

class CueListPopover final : public QFrame {
public:
    explicit CueListPopover(QWidget* parent = nullptr);

    void setDocument(const std::shared_ptr<SceneDocument>& document);
    // Shows the popover just below `anchor`.
    void popUp(QWidget* anchor);

    CueListController& controller() { return controller_; }
    DragDropOutlineView* outlineView() const { return outline_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* emptyNote() const { return empty_; }

    void performSelectedCue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSize();
    void selectSelectedCueRow();
    void showSelectedCueName();

    CueListController controller_;
    DragDropOutlineView* outline_;
    QLabel* empty_;
    QLineEdit* name_;
    bool applyingSelection_ = false;
};

} // namespace tandrel
