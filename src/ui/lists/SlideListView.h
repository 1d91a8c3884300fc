#pragma once
// The slide list's widget: an outline of the played composition's slides and cue marks with their
// cells, a context menu of the list's commands, Delete removing the acted-on items, the file dialog
// of "Add Media…", the sheet of a failed import, and the outline selection kept in step with the
// compositor's. Behaviour lives in the list controller; the view applies its state and forwards
// input. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/lists/CompositionListView.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlideListDrops.h"
#include "ui/lists/SlideListModel.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;

namespace tandrel {

class SlideListView final : public CompositionListView {
public:
    explicit SlideListView(QWidget* parent = nullptr);
    ~SlideListView() override;

    void setCompositor(std::shared_ptr<SlideListCompositor> compositor);

    SlideListController& controller() { return controller_; }
    SlideListModel& model() { return model_; }
    QAction* action(SlideListCommand command) const { return actions_.at(command); }
    SlideListDrops& drops() { return *drops_; }

    // Called after the operator selected rows (the window shows the item inspector).
    std::function<void()> didSelectItems;
    // Picks a network or device source for a new slide ("Add Stream Slide…" is off without it).
    std::function<void()> chooseMediaSource;

    // The items of the selected rows, in row order.
    SlideListItems selectedItems() const;
    // The items a command acts on: the clicked row alone when it lies outside the selection, else
    // the selection; none for a context click outside every row.
    SlideListItems actedOnItems() const { return actedOn_ ? *actedOn_ : selectedItems(); }
    void perform(SlideListCommand command);
    // The mark of an existing cue, as the cue menu asks for it; false when there is none to add.
    bool addExistingCue(const std::string& cueIdentifier);
    void updateActions();

    // Copy puts the selected items on the clipboard; paste adds the clipboard's slides and cue marks
    // (or media files) after the selected slide, as a drop from elsewhere would.
    void copySelection();
    bool paste();

    // Imports the files at the index, showing the failure sheet when one cannot be copied.
    bool importFiles(const std::vector<std::filesystem::path>& files, std::size_t index);
    // The source the media explorer chose becomes a slide, placed by the selection of the moment it
    // arrives; false (with the failure sheet when a file cannot be copied) when nothing was added.
    bool addChosenSource(const SlideData_v1& record);

private:
    void selectCompositorRows() override;
    void selectionDidChange() override;
    void showContextMenu(const QPoint& position) override;
    bool keyPressed(const QKeyEvent& key) override;
    // The slide rows in view show the slide live, as the previewed screen plays it, while the list
    // is on screen.
    void updateVisibleRows() override;
    // A drop that added or moved rows also has them selected once they settle.
    void dropDidEnd(const ListDropResult& result) override;
    std::shared_ptr<Item> currentRowItem() const;

    SlideListModel model_;
    SlideListController controller_{model_};
    std::unique_ptr<SlideListDrops> drops_;
    std::map<SlideListCommand, QAction*> actions_;
    std::optional<SlideListItems> actedOn_;
    ScopedObserver currentSlideObserver_;
    ScopedObserver itemStateObserver_;
};

} // namespace tandrel
