#pragma once
// The layer list's widget: an outline of the list's rows with its cells, a context menu of the
// list's commands, the space bar toggling visibility, the file dialog of "Add Media…", the sheet of
// a failed import, and the outline selection kept in step with the compositor's. Behaviour lives in
// the list controller; the view applies its state and forwards input. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerListModel.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

class QAction;
class QMenu;

namespace tandrel {

class LayerCellDelegate;
class LayerListDrops;
class LayerOutlineView;
class LayerThumbnails;
class ListOutlineView;

class LayerListView final : public QWidget {
public:
    explicit LayerListView(QWidget* parent = nullptr);
    ~LayerListView() override;

    void setCompositor(std::shared_ptr<LayerListCompositor> compositor);

    LayerListController& controller() { return controller_; }
    LayerListModel& model() { return model_; }
    ListOutlineView* outlineView() const;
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
    // The sheet of an import that failed: "Could not import document" with the reason.
    void showImportFailure(const std::string& reason);
    // The failure sheet on screen, if any (for tests).
    QWidget* importFailureSheet() const { return failureSheet_; }
    LayerThumbnails& thumbnails() { return *thumbnails_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeActions();
    void selectCompositorLayers();
    void selectionChanged();
    void showContextMenu(const QPoint& position);
    void chooseMediaFiles(LayerSection section);
    void addLayer(LayerState state, LayerSection section);
    // Shows the failure sheet, or selects the added rows once they settle.
    bool applyImport(const LayerImportResult& result);
    std::shared_ptr<Layer> currentRowLayer() const;
    void scheduleSelectionSync();
    // The rows in view keep live thumbnails.
    void updateVisibleRows();

    LayerListModel model_;
    LayerListController controller_{model_};
    std::unique_ptr<LayerListDrops> drops_;
    LayerOutlineView* outline_;
    std::unique_ptr<LayerThumbnails> thumbnails_;
    LayerCellDelegate* delegate_;
    std::map<LayerListCommand, QAction*> actions_;
    std::optional<Layers> actedOn_;
    QPointer<QWidget> failureSheet_;
    std::mt19937 random_{std::random_device{}()};
    bool applyingSelection_ = false;
    ScopedObserver layerDataObserver_;
};

} // namespace tandrel
