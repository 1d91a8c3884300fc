/*
 * Shows the slide list and turns operator input into controller calls. Actions and the context
 * menu run validated SlideListCommands, key presses delete, copy and paste, and drops go through
 * SlideListDrops. After most edits it schedules a selection sync. Whenever the compositor's
 * current slide changes, it hands the thumbnails the slides whose rows are on screen. The
 * controller's importDidEnd is pointed at applyImport, so imports that end late are applied the
 * same way as immediate ones.
 */
#include "ui/lists/SlideListView.h"

#include "engine/playback/CanvasInfo.h"
#include "engine/playback/PlayerInfoFromItem.h"
#include "model/Item.h"
#include "model/PlayerItem.h"
#include "model/Slide.h"
#include "model/foundation/StateChange.h"
#include "ui/lists/ListActions.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/RowThumbnails.h"
#include "ui/lists/SlideCellDelegate.h"
#include "ui/lists/SlideListCompositor.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace tandrel {

namespace {

// Each entry is a command, its action's object name and its title; addExistingCue has no entry and
// runs through addExistingCue instead.
constexpr ListActionDescription<SlideListCommand> slideActions[] = {
    {SlideListCommand::deleteItems, "deleteItems", "Delete"},
    {SlideListCommand::addBlank, "addBlankSlide", "Add Blank Slide"},
    {SlideListCommand::addMediaFile, "addMediaFileSlide", "Add Media Slides…"},
    {SlideListCommand::addVideoStream, "addVideoStreamSlide", "Add Stream Slide…"},
    {SlideListCommand::addCapture, "addCaptureSlide", "Add Camera Slide"},
    {SlideListCommand::addCue, "addCue", "Add Cue"},
};

} // namespace

SlideListView::SlideListView(QWidget* parent) : CompositionListView(parent) {
    setObjectName(QStringLiteral("slideListView"));
    showRows(model_, controller_);
    outline().setItemDelegate(new SlideCellDelegate(model_, controller_, thumbnails(), this));

    drops_ = std::make_unique<SlideListDrops>(controller_, model_);
    takeDrops(*drops_);
    // An empty selection starts no drag.
    outline().dragData = [this]() -> std::unique_ptr<QMimeData> {
        const SlideListItems items = selectedItems();
        return items.empty() ? nullptr : slideListMimeData(items);
    };
    // A renamed slide or cue mark, a changed base layer: draw the rows again.
    itemStateObserver_ = ScopedObserver(std::string(stateDidChangeNotification), nullptr,
                                        [this](const Notification&) { outline().viewport()->update(); });
    // Every action runs through perform, which validates again before acting.
    actions_ = makeListActions<SlideListCommand>(*this, slideActions,
                                                 [this](SlideListCommand command) { perform(command); });
    controller_.importDidEnd = [this](const SlideImportResult& result) { applyImport(result); };
    updateActions();
}

SlideListView::~SlideListView() {
    // Both callbacks capture this view, so they are cleared before it goes.
    controller_.selectCompositorRows = nullptr;
    controller_.importDidEnd = nullptr;
}

void SlideListView::setCompositor(std::shared_ptr<SlideListCompositor> compositor) {
    // The old observer is dropped first, so a replaced compositor no longer triggers updates here.
    currentSlideObserver_ = {};
    if (compositor)
        currentSlideObserver_ = ScopedObserver(
            std::string(SlideListCompositor::currentSlideDidChangeNotification),
            compositor->notificationSender(), [this](const Notification&) { updateVisibleRows(); });
    controller_.setCompositor(std::move(compositor));
    updateActions();
}

void SlideListView::updateVisibleRows() {
    std::vector<std::shared_ptr<Slide>> visible;
    const auto& compositor = controller_.compositor();
    const QRect viewport = outline().viewport()->rect();
    if (isVisible())
        for (int row = 0; row < model_.rowCount(); ++row) {
            const QModelIndex index = model_.index(row, 0);
            if (auto slide = std::dynamic_pointer_cast<Slide>(model_.item(index));
                slide && outline().visualRect(index).intersects(viewport))
                visible.push_back(std::move(slide));
        }
    // Thumbnails are sized in device pixels: without a compositor the picture box assumes 16:9,
    // and at a pixel ratio of 2 its width and height double.
    const QSize box = SlideCellDelegate::pictureSize(compositor ? compositor->canvasAspect() : 16.0 / 9.0) *
                      outline().devicePixelRatioF();
    CanvasInfo canvas{.rect = {0, 0, double(box.width()), double(box.height())}};
    if (auto player = compositor ? compositor->player() : nullptr)
        canvas.playerInfo = playerInfo(*player);
    canvas.playerID = compositor ? compositor->playerID() : std::nullopt;
    thumbnails().setVisibleSlides(visible, canvas);
    outline().viewport()->update();
}

void SlideListView::updateActions() {
    const SlideListItems actedOn = actedOnItems();
    for (auto& [command, entry] : actions_) {
        CommandState state = controller_.validate(command, actedOn);
        // Adding a stream slide also needs chooseMediaSource to be set.
        state.enabled = state.enabled && (command != SlideListCommand::addVideoStream || chooseMediaSource);
        applyCommandState(*entry, state);
    }
}

void SlideListView::perform(SlideListCommand command) {
    const SlideListItems actedOn = actedOnItems();
    // Commands are checked again at run time, since the state may have changed after the action
    // was last updated.
    if (!controller_.validate(command, actedOn).enabled)
        return;
    switch (command) {
    case SlideListCommand::addBlank:
        controller_.insertSlide(SlideListController::blankRecord(),
                                controller_.insertionIndex(currentRowItem()));
        break;
    case SlideListCommand::addCapture:
        controller_.insertSlide(SlideListController::captureRecord(),
                                controller_.insertionIndex(currentRowItem()));
        break;
    case SlideListCommand::addMediaFile:
        // The file dialog answers later, so this returns without a selection sync, and the import
        // goes in at the row that is current when the files arrive.
        chooseMediaFiles(this, [this](std::vector<std::filesystem::path> files) {
            importFiles(files, controller_.insertionIndex(currentRowItem()));
        });
        return;
    case SlideListCommand::addVideoStream:
        if (chooseMediaSource)
            chooseMediaSource();
        return;
    case SlideListCommand::addCue:
        controller_.addCue(currentRowItem());
        if (didSelectItems)
            didSelectItems();
        break;
    // An existing cue needs a cue identifier, which only addExistingCue carries.
    case SlideListCommand::addExistingCue:
        return;
    case SlideListCommand::deleteItems:
        controller_.deleteItems(actedOn);
        break;
    }
    scheduleSelectionSync();
}

bool SlideListView::addExistingCue(const std::string& cueIdentifier) {
    if (!controller_.addCueMark(cueIdentifier, currentRowItem()))
        return false;
    scheduleSelectionSync();
    if (didSelectItems)
        didSelectItems();
    return true;
}

std::shared_ptr<Item> SlideListView::currentRowItem() const {
    const QModelIndex current = outline().selectionModel()->currentIndex();
    // A current row that is not selected counts as no row, so new items go where insertionIndex
    // puts them for no selection: the top.
    return outline().selectionModel()->isSelected(current) ? model_.item(current) : nullptr;
}

bool SlideListView::importFiles(const std::vector<std::filesystem::path>& files, std::size_t index) {
    return applyImport(controller_.importFiles(files, index));
}

bool SlideListView::addChosenSource(const SlideData_v1& record) {
    return applyImport(controller_.insertChosenSource(record, controller_.insertionIndex(currentRowItem())));
}

// Only a drop that changed something schedules a selection sync.
void SlideListView::dropDidEnd(const ListDropResult& result) {
    CompositionListView::dropDidEnd(result);
    if (result.changed)
        scheduleSelectionSync();
}

void SlideListView::copySelection() {
    const SlideListItems items = selectedItems();
    if (!items.empty())
        QGuiApplication::clipboard()->setMimeData(slideListMimeData(items).release());
}

bool SlideListView::paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const std::size_t index = controller_.insertionIndex(currentRowItem());
    // Clipboard contents are treated as coming from another document, so pasted records are added
    // rather than moved, at the insertion index; a clipboard no drop would accept is refused
    // before dropping.
    if (!data || drops_->operation(*data, {}, int(index), DragSource::otherDocument, Qt::NoModifier) ==
                     DropOperation::none)
        return false;
    const ListDropResult result =
        drops_->drop(*data, {}, int(index), DragSource::otherDocument, Qt::NoModifier);
    dropDidEnd(result);
    return result.changed;
}

// --- Selection ---

SlideListItems SlideListView::selectedItems() const {
    SlideListItems items;
    for (const QModelIndex& row : selectedRows())
        if (auto item = model_.item(row))
            items.push_back(std::move(item));
    return items;
}

void SlideListView::selectCompositorRows() {
    const auto& compositor = controller_.compositor();
    std::vector<QModelIndex> rows;
    // Items the compositor selects that no row shows are skipped.
    for (const auto& item : compositor ? compositor->selectedItems() : SlideListItems{})
        if (const QModelIndex row = model_.indexOf(*item); row.isValid())
            rows.push_back(row);
    selectRows(rows);
}

void SlideListView::selectionDidChange() {
    // A model reset fires selection changes that must not reach the compositor.
    if (controller_.isReloading())
        return;
    controller_.selectionDidChange(selectedItems());
    updateActions();
    if (didSelectItems)
        didSelectItems();
}

// --- Input ---

void SlideListView::showContextMenu(const QPoint& position) {
    SlideListItems actedOn;
    // Only rows that show an item count as acted on, so a click on the empty area acts on nothing.
    for (const QModelIndex& row :
         contextRows(position, [this](const QModelIndex& row) { return !!model_.item(row); }))
        actedOn.push_back(model_.item(row));
    actedOn_ = std::move(actedOn);
    // The actions are updated for the clicked rows before the menu shows, and again after it
    // closes with that override cleared.
    updateActions();
    std::vector<QAction*> adds;
    for (SlideListCommand command :
         {SlideListCommand::addBlank, SlideListCommand::addMediaFile, SlideListCommand::addVideoStream,
          SlideListCommand::addCapture, SlideListCommand::addCue})
        adds.push_back(action(command));
    popUpMenu(QStringLiteral("slideListMenu"), {{action(SlideListCommand::deleteItems)}, adds}, position,
              [this] {
                  actedOn_.reset();
                  updateActions();
              });
}

bool SlideListView::keyPressed(const QKeyEvent& key) {
    // Backspace deletes too; each handled key is consumed even when nothing came of it.
    if (key.matches(QKeySequence::Delete) || key.key() == Qt::Key_Backspace) {
        perform(SlideListCommand::deleteItems);
        return true;
    }
    if (key.matches(QKeySequence::Copy)) {
        copySelection();
        return true;
    }
    if (key.matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    return false;
}

} // namespace tandrel
