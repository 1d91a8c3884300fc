/*
 * Builds the layer list widget by wiring together the row model, the list controller, a cell
 * delegate, a drop handler and the outline view. The layerActions table becomes one QAction per
 * command, and every action goes through perform, which validates with the controller before
 * dispatching to it. A context click sets actedOn_, so commands target the clicked rows until the
 * menu closes and clears it. Selection flows both ways: outline changes are reported to the
 * controller, and selectCompositorRows copies the compositor's selection back. updateVisibleRows
 * tells the thumbnail cache which layer rows are on screen.
 */
#include "ui/lists/LayerListView.h"

#include "model/Layer.h"
#include "ui/lists/LayerCellDelegate.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/LayerListDrops.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/ListActions.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/RowThumbnails.h"

#include <QKeyEvent>

namespace tandrel {

namespace {

// Each entry pairs a command with its action's object name and its menu title.
constexpr ListActionDescription<LayerListCommand> layerActions[] = {
    {LayerListCommand::toggleVisibility, "toggleVisibility", "Show Overlay"},
    {LayerListCommand::deleteLayers, "deleteLayers", "Delete"},
    {LayerListCommand::shuffleBaseSelection, "shuffleBaseSelectionByPlayer", "Shuffle Base Layers by Player"},
    {LayerListCommand::addBlank, "addBlankLayer", "Add Blank Overlay"},
    {LayerListCommand::addMediaFile, "addMediaFileLayer", "Add Media Overlay…"},
    {LayerListCommand::addVideoStream, "addVideoStreamLayer", "Add Stream Overlay…"},
    {LayerListCommand::addCapture, "addCaptureLayer", "Add Camera Overlay"},
    {LayerListCommand::addBlankBase, "addBlankBaseLayer", "Add Blank Base Layer"},
    {LayerListCommand::addMediaFileBase, "addMediaFileBaseLayer", "Add Media Base Layer…"},
    {LayerListCommand::addVideoStreamBase, "addVideoStreamBaseLayer", "Add Stream Base Layer…"},
    {LayerListCommand::addCaptureBase, "addCaptureBaseLayer", "Add Camera Base Layer"},
};

} // namespace

LayerListView::LayerListView(QWidget* parent) : CompositionListView(parent) {
    setObjectName(QStringLiteral("layerListView"));
    outline().setObjectName(QStringLiteral("layerListOutline"));
    // Rows must be shown before the delegate is made, because the delegate takes the same model,
    // controller and thumbnails.
    showRows(model_, controller_);
    delegate_ = new LayerCellDelegate(model_, controller_, thumbnails(), this);
    outline().setItemDelegate(delegate_);

    // drops_ must exist before takeDrops hands it to the outline. Drags carry only the selected
    // layers, and an empty selection starts no drag.
    drops_ = std::make_unique<LayerListDrops>(controller_, model_);
    takeDrops(*drops_);
    outline().dragData = [this]() -> std::unique_ptr<QMimeData> {
        const Layers layers = selectedLayers();
        return layers.empty() ? nullptr : layerMimeData(layers);
    };
    // Any layer data notification repaints the whole viewport instead of locating the changed row.
    layerDataObserver_ = ScopedObserver(std::string(Layer::dataDidChangeNotification), nullptr,
                                        [this](const Notification&) { outline().viewport()->update(); });
    actions_ = makeListActions<LayerListCommand>(*this, layerActions,
                                                 [this](LayerListCommand command) { perform(command); });
    // The visibility action is checkable, so its validated state can show a check mark.
    action(LayerListCommand::toggleVisibility)->setCheckable(true);
    updateActions();
    controller_.importDidEnd = [this](const LayerImportResult& result) { applyImport(result); };
    // Reload runs last, once the delegate, drops, actions and importDidEnd are all in place.
    controller_.reload();
}

LayerListView::~LayerListView() {
    // The controller's callbacks that capture this view are cleared first, so nothing reaches the
    // view while its members are being torn down.
    controller_.selectCompositorRows = nullptr;
    controller_.importDidEnd = nullptr;
}

// Every reset collapses the outline, so both sections are opened again.
void LayerListView::rowsWereReset() {
    // Both sections always show open.
    outline().expandAll();
}

void LayerListView::setCompositor(std::shared_ptr<LayerListCompositor> compositor) {
    // Changing the compositor can change which commands are valid, so the actions are refreshed.
    controller_.setCompositor(std::move(compositor));
    updateActions();
}

// --- Actions ---

void LayerListView::updateActions() {
    // Reads actedOnLayers once, so every action is validated against the same layers.
    const Layers actedOn = actedOnLayers();
    for (auto& [command, entry] : actions_) {
        CommandState state = controller_.validate(command, actedOn);
        // The stream commands also need a chooseMediaSource callback. Without one they stay
        // disabled, whatever the controller says.
        const bool needsExplorer =
            command == LayerListCommand::addVideoStream || command == LayerListCommand::addVideoStreamBase;
        state.enabled = state.enabled && (!needsExplorer || chooseMediaSource);
        applyCommandState(*entry, state);
    }
}

void LayerListView::perform(LayerListCommand command) {
    const Layers actedOn = actedOnLayers();
    // Validates again at the moment of the call, because key presses reach here without going
    // through the enabled state of the actions.
    if (!controller_.validate(command, actedOn).enabled)
        return;
    switch (command) {
    case LayerListCommand::toggleVisibility:
        controller_.toggleVisibility(actedOn);
        break;
    case LayerListCommand::deleteLayers:
        controller_.deleteLayers(actedOn);
        break;
    case LayerListCommand::shuffleBaseSelection:
        controller_.shuffleBaseSelection(random_);
        break;
    case LayerListCommand::addBlank:
    case LayerListCommand::addBlankBase:
        // The Blank, Capture, Media file and Stream pairs differ only by section: the first
        // command of each pair targets overlays and the second targets base layers.
        addLayer(LayerListController::blankLayerState(),
                 command == LayerListCommand::addBlank ? LayerSection::overlay : LayerSection::base);
        break;
    case LayerListCommand::addCapture:
    case LayerListCommand::addCaptureBase:
        addLayer(LayerListController::captureLayerState(),
                 command == LayerListCommand::addCapture ? LayerSection::overlay : LayerSection::base);
        break;
    case LayerListCommand::addMediaFile:
    case LayerListCommand::addMediaFileBase:
        chooseMediaFiles(command == LayerListCommand::addMediaFile ? LayerSection::overlay
                                                                   : LayerSection::base);
        break;
    case LayerListCommand::addVideoStream:
    case LayerListCommand::addVideoStreamBase:
        // Checked again here because perform's validation does not cover the callback.
        if (chooseMediaSource)
            chooseMediaSource(command == LayerListCommand::addVideoStream ? LayerSection::overlay
                                                                          : LayerSection::base);
        break;
    // These commands are not handled by this list and do nothing.
    case LayerListCommand::goNext:
    case LayerListCommand::goPrevious:
        break;
    }
    // Repaints after every command so that toggles and names show their new state.
    outline().viewport()->update();
}

void LayerListView::addLayer(LayerState state, LayerSection section) {
    // The new layer goes next to the row last selected in that section. The selection is synced
    // later, only when a layer was actually added.
    if (controller_.addLayer(std::move(state), controller_.insertionPoint(section, currentRowLayer())))
        scheduleSelectionSync();
}

std::shared_ptr<Layer> LayerListView::currentRowLayer() const {
    // The most recently selected row: the current one when it is selected, else the last one.
    const QModelIndex current = outline().selectionModel()->currentIndex();
    // A current row that is a section row yields null, because model_.layer returns none for it.
    if (outline().selectionModel()->isSelected(current))
        return model_.layer(current);
    const Layers selected = selectedLayers();
    return selected.empty() ? nullptr : selected.back();
}

void LayerListView::chooseMediaFiles(LayerSection section) {
    tandrel::chooseMediaFiles(this, [this, section](std::vector<std::filesystem::path> files) {
        // The insertion point is taken when the dialog returns its files, so it follows the
        // selection at that moment, not when the dialog opened.
        importFiles(files, controller_.insertionPoint(section, currentRowLayer()));
    });
}

bool LayerListView::addChosenSource(const SlideData_v1& record, LayerSection section) {
    // applyImport reports whether anything was added, and that result is passed back.
    return applyImport(
        controller_.addChosenSource(record, controller_.insertionPoint(section, currentRowLayer())));
}

bool LayerListView::importFiles(const std::vector<std::filesystem::path>& files, LayerPlace place) {
    return applyImport(controller_.importFiles(files, place));
}

// --- Selection ---

Layers LayerListView::selectedLayers() const {
    Layers layers;
    // Section rows among the selected ones are skipped.
    for (const QModelIndex& row : selectedRows())
        if (auto layer = model_.layer(row))
            layers.push_back(std::move(layer));
    return layers;
}

void LayerListView::selectCompositorRows() {
    const auto& compositor = controller_.compositor();
    std::vector<QModelIndex> rows;
    // Compositor layers without a row in this list are left out. Repainting happens only when
    // selectRows reports a change.
    for (const auto& layer : compositor ? compositor->selectedLayers() : Layers{})
        if (const QModelIndex row = model_.indexOf(*layer); row.isValid())
            rows.push_back(row);
    if (selectRows(rows))
        outline().viewport()->update();
}

void LayerListView::selectionDidChange() {
    // didSelectLayers fires only when the controller reports a real change, but the viewport is
    // repainted in every case.
    if (controller_.selectionDidChange(selectedLayers()) && didSelectLayers)
        didSelectLayers();
    outline().viewport()->update();
}

// --- Input ---

void LayerListView::showContextMenu(const QPoint& position) {
    // Left empty for a click outside every layer row, so commands then act on nothing rather than
    // on the selection.
    Layers actedOn;
    // A section row counts as a click outside the layer rows.
    for (const QModelIndex& row :
         contextRows(position, [this](const QModelIndex& row) { return !!model_.layer(row); }))
        actedOn.push_back(model_.layer(row));
    // Set before updateActions, so the menu's actions are validated against the clicked rows.
    actedOn_ = std::move(actedOn);
    updateActions();
    auto actions = [this](std::initializer_list<LayerListCommand> commands) {
        std::vector<QAction*> group;
        for (LayerListCommand command : commands)
            group.push_back(action(command));
        return group;
    };
    popUpMenu(QStringLiteral("layerListMenu"),
              {actions({LayerListCommand::toggleVisibility, LayerListCommand::deleteLayers,
                        LayerListCommand::shuffleBaseSelection}),
               actions({LayerListCommand::addBlank, LayerListCommand::addMediaFile,
                        LayerListCommand::addVideoStream, LayerListCommand::addCapture}),
               actions({LayerListCommand::addBlankBase, LayerListCommand::addMediaFileBase,
                        LayerListCommand::addVideoStreamBase, LayerListCommand::addCaptureBase})},
              position, [this] {
                  // When the menu closes, commands go back to acting on the selection.
                  actedOn_.reset();
                  updateActions();
              });
}

bool LayerListView::keyPressed(const QKeyEvent& key) {
    // Space toggles visibility and Delete or Backspace deletes. Returning true consumes the key,
    // and any other key is passed on.
    if (key.text() == QLatin1String(" ")) {
        perform(LayerListCommand::toggleVisibility);
        return true;
    }
    if (key.matches(QKeySequence::Delete) || key.key() == Qt::Key_Backspace) {
        perform(LayerListCommand::deleteLayers);
        return true;
    }
    return false;
}

// --- Live thumbnails ---

void LayerListView::updateVisibleRows() {
    Layers visible;
    const QRect viewport = outline().viewport()->rect();
    // A hidden view reports no visible rows, so the thumbnail cache is given an empty list.
    if (isVisible())
        for (LayerSection section : {LayerSection::overlay, LayerSection::base}) {
            const QModelIndex header = model_.sectionIndex(section);
            // The header is invalid for the base section while there is no slide, so that section
            // adds no rows.
            for (int row = 0; header.isValid() && row < model_.rowCount(header); ++row) {
                const QModelIndex index = model_.index(row, 0, header);
                if (outline().visualRect(index).intersects(viewport))
                    visible.push_back(model_.layer(index));
            }
        }
    thumbnails().setVisibleLayers(visible);
}

} // namespace tandrel
