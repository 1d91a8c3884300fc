#include "ui/lists/LayerListView.h"

#include "model/Layer.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/QtText.h"
#include "ui/lists/LayerCellDelegate.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/LayerListDrops.h"
#include "ui/lists/LayerOutlineView.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/LayerThumbnails.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/OutlineList.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tandrel {

namespace {

struct ActionDescription {
    LayerListCommand command;
    const char* name;
    const char* title;
};

constexpr ActionDescription layerActions[] = {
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

LayerListView::LayerListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layerListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new LayerOutlineView(this);
    outline_->setObjectName(QStringLiteral("layerListOutline"));
    outline_->setUniformRowHeights(false);
    outline_->setModel(&model_);
    thumbnails_ = std::make_unique<LayerThumbnails>([this] { outline_->viewport()->update(); });
    delegate_ = new LayerCellDelegate(model_, controller_, *thumbnails_, this);
    outline_->setItemDelegate(delegate_);
    outline_->installEventFilter(this);
    layout->addWidget(outline_);

    drops_ = std::make_unique<LayerListDrops>(controller_, model_);
    outline_->dragData = [this]() -> std::unique_ptr<QMimeData> {
        const Layers layers = selectedLayers();
        return layers.empty() ? nullptr : layerMimeData(layers);
    };
    outline_->dropOperation = [this](const QMimeData& data, const QModelIndex& parent, int row,
                                     DragSource source, Qt::KeyboardModifiers modifiers) {
        return drops_->operation(data, parent, row, source, modifiers);
    };
    outline_->performDrop = [this](const QMimeData& data, const QModelIndex& parent, int row,
                                   DragSource source, Qt::KeyboardModifiers modifiers) {
        const ListDropResult result = drops_->drop(data, parent, row, source, modifiers);
        if (result.error)
            showImportFailure(*result.error);
        return result.changed;
    };
    controller_.selectCompositorRows = [this] { selectCompositorLayers(); };
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        outline_->expandAll();
        updateVisibleRows();
    });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { updateVisibleRows(); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateVisibleRows(); });
    connect(outline_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    connect(outline_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position); });
    layerDataObserver_ = ScopedObserver(std::string(Layer::dataDidChangeNotification), nullptr,
                                        [this](const Notification&) { outline_->viewport()->update(); });
    makeActions();
    controller_.reload();
}

LayerListView::~LayerListView() {
    controller_.selectCompositorRows = nullptr;
}

ListOutlineView* LayerListView::outlineView() const {
    return outline_;
}

void LayerListView::setCompositor(std::shared_ptr<LayerListCompositor> compositor) {
    controller_.setCompositor(std::move(compositor));
    updateActions();
}

// --- Actions ---

void LayerListView::makeActions() {
    for (const ActionDescription& description : layerActions) {
        auto* action = new QAction(tr(description.title), this);
        action->setObjectName(QString::fromLatin1(description.name));
        connect(action, &QAction::triggered, this,
                [this, command = description.command] { perform(command); });
        actions_[description.command] = action;
    }
    action(LayerListCommand::toggleVisibility)->setCheckable(true);
    updateActions();
}

void LayerListView::updateActions() {
    const Layers actedOn = actedOnLayers();
    for (auto& [command, entry] : actions_) {
        const CommandState state = controller_.validate(command, actedOn);
        const bool needsExplorer =
            command == LayerListCommand::addVideoStream || command == LayerListCommand::addVideoStreamBase;
        entry->setEnabled(state.enabled && (!needsExplorer || chooseMediaSource));
        if (state.title)
            entry->setText(tr(state.title->c_str()));
        if (state.checked)
            entry->setChecked(*state.checked);
    }
}

void LayerListView::perform(LayerListCommand command) {
    const Layers actedOn = actedOnLayers();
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
        if (chooseMediaSource)
            chooseMediaSource(command == LayerListCommand::addVideoStream ? LayerSection::overlay
                                                                          : LayerSection::base);
        break;
    case LayerListCommand::goNext:
    case LayerListCommand::goPrevious:
        break;
    }
    outline_->viewport()->update();
}

void LayerListView::addLayer(LayerState state, LayerSection section) {
    if (controller_.addLayer(std::move(state), controller_.insertionPoint(section, currentRowLayer())))
        scheduleSelectionSync();
}

void LayerListView::scheduleSelectionSync() {
    // The rows settle after the reloads the add caused; select the new row then.
    QMetaObject::invokeMethod(
        this, [this] { selectCompositorLayers(); }, Qt::QueuedConnection);
}

std::shared_ptr<Layer> LayerListView::currentRowLayer() const {
    // The most recently selected row: the current one when it is selected, else the last one.
    const QModelIndex current = outline_->selectionModel()->currentIndex();
    if (outline_->selectionModel()->isSelected(current))
        return model_.layer(current);
    const Layers selected = selectedLayers();
    return selected.empty() ? nullptr : selected.back();
}

void LayerListView::chooseMediaFiles(LayerSection section) {
    tandrel::chooseMediaFiles(this, [this, section](std::vector<std::filesystem::path> files) {
        importFiles(files, controller_.insertionPoint(section, currentRowLayer()));
    });
}

bool LayerListView::addChosenSource(const SlideData_v1& record, LayerSection section) {
    return applyImport(
        controller_.addChosenSource(record, controller_.insertionPoint(section, currentRowLayer())));
}

bool LayerListView::importFiles(const std::vector<std::filesystem::path>& files, LayerPlace place) {
    return applyImport(controller_.importFiles(files, place));
}

bool LayerListView::applyImport(const LayerImportResult& result) {
    if (result.error) {
        showImportFailure(*result.error);
        return false;
    }
    if (!result.added.empty())
        scheduleSelectionSync();
    return !result.added.empty();
}

void LayerListView::showImportFailure(const std::string& reason) {
    failureSheet_ = showImportFailureSheet(this, reason);
}

// --- Selection ---

Layers LayerListView::selectedLayers() const {
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    Layers layers;
    for (const QModelIndex& row : rows)
        if (auto layer = model_.layer(row))
            layers.push_back(std::move(layer));
    return layers;
}

void LayerListView::selectCompositorLayers() {
    const auto& compositor = controller_.compositor();
    std::vector<QModelIndex> rows;
    for (const auto& layer : compositor ? compositor->selectedLayers() : Layers{})
        if (const QModelIndex row = model_.indexOf(*layer); row.isValid())
            rows.push_back(row);
    applyingSelection_ = true;
    const bool changed = outline_->selectExactly(rows);
    applyingSelection_ = false;
    if (changed)
        outline_->viewport()->update();
}

void LayerListView::selectionChanged() {
    if (applyingSelection_)
        return;
    if (controller_.selectionDidChange(selectedLayers()) && didSelectLayers)
        didSelectLayers();
    outline_->viewport()->update();
}

// --- Input ---

void LayerListView::showContextMenu(const QPoint& position) {
    // The layer rows in row order; a section row counts as a click outside them.
    Layers rows = model_.layers(LayerSection::overlay);
    for (auto& layer : model_.layers(LayerSection::base))
        rows.push_back(std::move(layer));
    auto rowOf = [&](const std::shared_ptr<Layer>& layer) {
        auto found = std::find(rows.begin(), rows.end(), layer);
        return found == rows.end() ? -1 : int(found - rows.begin());
    };
    const int clicked = rowOf(model_.layer(outline_->indexAt(position)));
    std::vector<int> selected;
    for (const auto& layer : selectedLayers())
        selected.push_back(rowOf(layer));
    Layers actedOn;
    for (int row : clickedOrSelectedRows(clicked, selected,
                                         clicked < 0 ? CommandOrigin::contextClickOutsideRows
                                                     : CommandOrigin::menuOrKeyboard))
        if (row >= 0)
            actedOn.push_back(rows[std::size_t(row)]);
    actedOn_ = std::move(actedOn);
    updateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("layerListMenu"));
    menu.addAction(action(LayerListCommand::toggleVisibility));
    menu.addAction(action(LayerListCommand::deleteLayers));
    menu.addAction(action(LayerListCommand::shuffleBaseSelection));
    menu.addSeparator();
    for (LayerListCommand command : {LayerListCommand::addBlank, LayerListCommand::addMediaFile,
                                     LayerListCommand::addVideoStream, LayerListCommand::addCapture})
        menu.addAction(action(command));
    menu.addSeparator();
    for (LayerListCommand command : {LayerListCommand::addBlankBase, LayerListCommand::addMediaFileBase,
                                     LayerListCommand::addVideoStreamBase, LayerListCommand::addCaptureBase})
        menu.addAction(action(command));
    menu.exec(outline_->viewport()->mapToGlobal(position));
    actedOn_.reset();
    updateActions();
}

bool LayerListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() == QLatin1String(" ")) {
            perform(LayerListCommand::toggleVisibility);
            return true;
        }
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            perform(LayerListCommand::deleteLayers);
            return true;
        }
    }
    if (watched == outline_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateVisibleRows();
    return QWidget::eventFilter(watched, event);
}

// --- Live thumbnails ---

void LayerListView::updateVisibleRows() {
    Layers visible;
    const QRect viewport = outline_->viewport()->rect();
    if (isVisible())
        for (LayerSection section : {LayerSection::overlay, LayerSection::base}) {
            const QModelIndex header = model_.sectionIndex(section);
            for (int row = 0; header.isValid() && row < model_.rowCount(header); ++row) {
                const QModelIndex index = model_.index(row, 0, header);
                if (outline_->visualRect(index).intersects(viewport))
                    visible.push_back(model_.layer(index));
            }
        }
    thumbnails_->setVisibleLayers(visible);
}

void LayerListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    thumbnails_->showIn(*this);
    updateVisibleRows();
}

void LayerListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    thumbnails_->hide();
}

} // namespace tandrel
