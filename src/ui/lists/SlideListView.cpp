#include "ui/lists/SlideListView.h"

#include "engine/playback/CanvasInfo.h"
#include "engine/playback/PlayerInfoFromItem.h"
#include "model/Item.h"
#include "model/PlayerItem.h"
#include "model/Slide.h"
#include "model/foundation/StateChange.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/LayerOutlineView.h"
#include "ui/lists/LayerThumbnails.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/SlideCellDelegate.h"
#include "ui/lists/SlideListCompositor.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tandrel {

namespace {

struct SlideActionDescription {
    SlideListCommand command;
    const char* name;
    const char* title;
};

constexpr SlideActionDescription slideActions[] = {
    {SlideListCommand::deleteItems, "deleteItems", "Delete"},
    {SlideListCommand::addBlank, "addBlankSlide", "Add Blank Slide"},
    {SlideListCommand::addMediaFile, "addMediaFileSlide", "Add Media Slides…"},
    {SlideListCommand::addVideoStream, "addVideoStreamSlide", "Add Stream Slide…"},
    {SlideListCommand::addCapture, "addCaptureSlide", "Add Camera Slide"},
    {SlideListCommand::addCue, "addCue", "Add Cue"},
};

} // namespace

SlideListView::SlideListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("slideListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new LayerOutlineView(this);
    outline_->setModel(&model_);
    outline_->setUniformRowHeights(false);
    thumbnails_ = std::make_unique<LayerThumbnails>([this] { outline_->viewport()->update(); });
    outline_->setItemDelegate(new SlideCellDelegate(model_, controller_, *thumbnails_, this));
    outline_->installEventFilter(this);
    layout->addWidget(outline_);

    drops_ = std::make_unique<SlideListDrops>(controller_, model_);
    outline_->dragData = [this]() -> std::unique_ptr<QMimeData> {
        const SlideListItems items = selectedItems();
        return items.empty() ? nullptr : slideListMimeData(items);
    };
    outline_->dropOperation = [this](const QMimeData& data, const QModelIndex& parent, int row,
                                     DragSource source, Qt::KeyboardModifiers modifiers) {
        return drops_->operation(data, parent, row, source, modifiers);
    };
    outline_->performDrop = [this](const QMimeData& data, const QModelIndex& parent, int row,
                                   DragSource source, Qt::KeyboardModifiers modifiers) {
        const ListDropResult result = drops_->drop(data, parent, row, source, modifiers);
        showDropResult(result);
        return result.changed;
    };
    controller_.selectCompositorRows = [this] { selectCompositorItems(); };
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] { updateVisibleRows(); });
    connect(&model_, &QAbstractItemModel::layoutChanged, this, [this] { updateVisibleRows(); });
    connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] { updateVisibleRows(); });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] { updateVisibleRows(); });
    connect(outline_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
    // A renamed slide or cue mark, a changed base layer: draw the rows again.
    itemStateObserver_ = ScopedObserver(std::string(stateDidChangeNotification), nullptr,
                                        [this](const Notification&) { outline_->viewport()->update(); });
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    connect(outline_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position); });
    makeActions();
}

SlideListView::~SlideListView() {
    controller_.selectCompositorRows = nullptr;
}

ListOutlineView* SlideListView::outlineView() const {
    return outline_;
}

void SlideListView::setCompositor(std::shared_ptr<SlideListCompositor> compositor) {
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
    const QRect viewport = outline_->viewport()->rect();
    if (isVisible())
        for (int row = 0; row < model_.rowCount(); ++row) {
            const QModelIndex index = model_.index(row, 0);
            if (auto slide = std::dynamic_pointer_cast<Slide>(model_.item(index));
                slide && outline_->visualRect(index).intersects(viewport))
                visible.push_back(std::move(slide));
        }
    const QSize box = SlideCellDelegate::pictureSize(compositor ? compositor->canvasAspect() : 16.0 / 9.0) *
                      outline_->devicePixelRatioF();
    CanvasInfo canvas{.rect = {0, 0, double(box.width()), double(box.height())}};
    if (auto player = compositor ? compositor->player() : nullptr)
        canvas.playerInfo = playerInfo(*player);
    canvas.playerID = compositor ? compositor->playerID() : std::nullopt;
    thumbnails_->setVisibleSlides(visible, canvas);
    outline_->viewport()->update();
}

void SlideListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    thumbnails_->showIn(*this);
    updateVisibleRows();
}

void SlideListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    thumbnails_->hide();
}

// --- Actions ---

void SlideListView::makeActions() {
    for (const SlideActionDescription& description : slideActions) {
        auto* action = new QAction(tr(description.title), this);
        action->setObjectName(QString::fromLatin1(description.name));
        connect(action, &QAction::triggered, this,
                [this, command = description.command] { perform(command); });
        actions_[description.command] = action;
    }
    updateActions();
}

void SlideListView::updateActions() {
    const SlideListItems actedOn = actedOnItems();
    for (auto& [command, entry] : actions_) {
        const CommandState state = controller_.validate(command, actedOn);
        entry->setEnabled(state.enabled &&
                          (command != SlideListCommand::addVideoStream || chooseMediaSource));
        entry->setVisible(state.visible);
    }
}

void SlideListView::perform(SlideListCommand command) {
    const SlideListItems actedOn = actedOnItems();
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

void SlideListView::scheduleSelectionSync() {
    // The rows settle after the reloads the edit caused; select the new rows then.
    QMetaObject::invokeMethod(
        this, [this] { selectCompositorItems(); }, Qt::QueuedConnection);
}

std::shared_ptr<Item> SlideListView::currentRowItem() const {
    const QModelIndex current = outline_->selectionModel()->currentIndex();
    return outline_->selectionModel()->isSelected(current) ? model_.item(current) : nullptr;
}

bool SlideListView::importFiles(const std::vector<std::filesystem::path>& files, std::size_t index) {
    return applyImport(controller_.importFiles(files, index));
}

bool SlideListView::addChosenSource(const SlideData_v1& record) {
    return applyImport(controller_.insertChosenSource(record, controller_.insertionIndex(currentRowItem())));
}

bool SlideListView::applyImport(const SlideImportResult& result) {
    if (result.error) {
        showImportFailure(*result.error);
        return false;
    }
    if (!result.added.empty())
        scheduleSelectionSync();
    return !result.added.empty();
}

void SlideListView::showDropResult(const ListDropResult& result) {
    if (result.error)
        showImportFailure(*result.error);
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
    if (!data || drops_->operation(*data, {}, int(index), DragSource::otherDocument, Qt::NoModifier) ==
                     DropOperation::none)
        return false;
    const ListDropResult result =
        drops_->drop(*data, {}, int(index), DragSource::otherDocument, Qt::NoModifier);
    showDropResult(result);
    return result.changed;
}

void SlideListView::showImportFailure(const std::string& reason) {
    failureSheet_ = showImportFailureSheet(this, reason);
}

// --- Selection ---

SlideListItems SlideListView::selectedItems() const {
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    SlideListItems items;
    for (const QModelIndex& row : rows)
        if (auto item = model_.item(row))
            items.push_back(std::move(item));
    return items;
}

void SlideListView::selectCompositorItems() {
    const auto& compositor = controller_.compositor();
    std::vector<QModelIndex> rows;
    for (const auto& item : compositor ? compositor->selectedItems() : SlideListItems{})
        if (const QModelIndex row = model_.indexOf(*item); row.isValid())
            rows.push_back(row);
    applyingSelection_ = true;
    outline_->selectExactly(rows);
    applyingSelection_ = false;
}

void SlideListView::selectionChanged() {
    if (applyingSelection_ || controller_.isReloading())
        return;
    controller_.selectionDidChange(selectedItems());
    updateActions();
    if (didSelectItems)
        didSelectItems();
}

// --- Input ---

void SlideListView::showContextMenu(const QPoint& position) {
    const QModelIndex clicked = outline_->indexAt(position);
    // The clicked row alone when it lies outside the selection; nothing for a click on no row.
    if (!clicked.isValid())
        actedOn_ = SlideListItems{};
    else if (!outline_->selectionModel()->isSelected(clicked))
        actedOn_ = model_.item(clicked) ? SlideListItems{model_.item(clicked)} : SlideListItems{};
    updateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("slideListMenu"));
    menu.addAction(action(SlideListCommand::deleteItems));
    menu.addSeparator();
    for (SlideListCommand command :
         {SlideListCommand::addBlank, SlideListCommand::addMediaFile, SlideListCommand::addVideoStream,
          SlideListCommand::addCapture, SlideListCommand::addCue})
        menu.addAction(action(command));
    menu.exec(outline_->viewport()->mapToGlobal(position));
    actedOn_.reset();
    updateActions();
}

bool SlideListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete) || key->key() == Qt::Key_Backspace) {
            perform(SlideListCommand::deleteItems);
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            copySelection();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            paste();
            return true;
        }
    }
    if (watched == outline_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateVisibleRows();
    return QWidget::eventFilter(watched, event);
}

} // namespace tandrel
