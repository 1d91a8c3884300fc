#pragma once
// The layer list's widget: an outline of the list's rows with its cells, a context menu of the
// list's commands, the space bar toggling visibility, the file dialog of "Add Media…", the sheet of
// a failed import, and the outline selection kept in step with the compositor's. Behaviour lives in
// the list controller; the view applies its state and forwards input. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/lists/CompositionListView.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerListModel.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

class QAction;

namespace tandrel {

class LayerCellDelegate;
class LayerListDrops;

class LayerListView final : public CompositionListView {
public:
    explicit LayerListView(QWidget* parent = nullptr);
    ~LayerListView() override;

    void setCompositor(std::shared_ptr<LayerListCompositor> compositor);

    LayerListController& controller() { return controller_; }
    LayerListModel& model() { return model_; }
    LayerListDrops& drops() { return *drops_; }
    QAction* action(LayerListCommand command) const { return actions_.at(command); }

    // Called after the operator selected rows (the window shows the layer inspector).
    std::function<void()> didSelectLayers;
    // Picks a network or device source for a new layer of the section; none: the file dialog.
    std::function<void(LayerSection section)> chooseMediaSource;

    // The layers of the selected rows, in row order.
    Layers selectedLayers() const;
    // The layers a command acts on: the clicked row alone when it lies outside the selection, else
    // the selection; none for a context click outside every row.
    Layers actedOnLayers() const { return actedOn_ ? *actedOn_ : selectedLayers(); }
    void perform(LayerListCommand command);
    // Runs each command's validation on its action.
    void updateActions();

    // The source the media explorer chose becomes a layer of the section, placed by the selection
    // of the moment it arrives; false (with the failure sheet when a file cannot be copied) when
    // nothing was added.
    bool addChosenSource(const SlideData_v1& record, LayerSection section);
    // Imports the files at the place, showing the failure sheet when one cannot be copied.
    bool importFiles(const std::vector<std::filesystem::path>& files, LayerPlace place);

private:
    void rowsWereReset() override;
    void selectCompositorRows() override;
    void selectionDidChange() override;
    void showContextMenu(const QPoint& position) override;
    bool keyPressed(const QKeyEvent& key) override;
    // The rows in view keep live thumbnails.
    void updateVisibleRows() override;
    void chooseMediaFiles(LayerSection section);
    void addLayer(LayerState state, LayerSection section);
    std::shared_ptr<Layer> currentRowLayer() const;

    LayerListModel model_;
    LayerListController controller_{model_};
    std::unique_ptr<LayerListDrops> drops_;
    LayerCellDelegate* delegate_;
    std::map<LayerListCommand, QAction*> actions_;
    std::optional<Layers> actedOn_;
    std::mt19937 random_{std::random_device{}()};
    ScopedObserver layerDataObserver_;
};

} // namespace tandrel
