/*
 * The widget both lists show: an outline view filling it, row thumbnails that repaint its
 * viewport, and the link between the view's selection and the controller's. showRows ties a model
 * to it, sending model changes and scrolling to updateVisibleRows and user selection changes to
 * selectionDidChange. It also installs the controller's selectCompositorRows hook. Selection set
 * by code goes through selectRows, whose flag keeps it from echoing back as a user change. Key
 * presses, resizes and shows of the outline pass through the event filter.
 */
#include "ui/lists/CompositionListView.h"

#include "ui/controls/ContextMenus.h"
#include "ui/lists/CompositionListController.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/OutlineList.h"
#include "ui/lists/RowThumbnails.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace tandrel {

CompositionListView::CompositionListView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new DragDropOutlineView(this);
    outline_->setUniformRowHeights(false);
    // The thumbnail callback only repaints the viewport.
    thumbnails_ = std::make_unique<RowThumbnails>([this] { outline_->viewport()->update(); });
    outline_->installEventFilter(this);
    layout->addWidget(outline_);
    connect(outline_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position); });
}

CompositionListView::~CompositionListView() = default;

void CompositionListView::showRows(QAbstractItemModel& model, CompositionListController& controller) {
    outline_->setModel(&model);
    // Subclass state is reset first, so visible rows are recomputed against the new rows.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        rowsWereReset();
        updateVisibleRows();
    });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { updateVisibleRows(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { updateVisibleRows(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { updateVisibleRows(); });
    connect(outline_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
    // Changes made by selectRows are ignored here, so selection set by code never goes back to the
    // compositor.
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!applyingSelection_)
            selectionDidChange();
    });
    // The controller calls this after each reload and on compositor selection notifications.
    controller.selectCompositorRows = [this] { selectCompositorRows(); };
}

ListOutlineView* CompositionListView::outlineView() const {
    return outline_;
}

void CompositionListView::showImportFailure(const std::string& reason) {
    // A newer failure replaces the sheet held before.
    failureSheet_ = showImportFailureSheet(this, reason);
}

// Returns true only when rows were added without error; the selection sync is then queued.
bool CompositionListView::applyImport(bool added, const std::optional<std::string>& error) {
    if (error) {
        showImportFailure(*error);
        return false;
    }
    if (added)
        scheduleSelectionSync();
    return added;
}

void CompositionListView::dropDidEnd(const ListDropResult& result) {
    if (result.error)
        showImportFailure(*result.error);
}

void CompositionListView::scheduleSelectionSync() {
    // Queued, so it runs after the current event finishes, once the model has signalled the new
    // rows.
    QMetaObject::invokeMethod(
        this, [this] { selectCompositorRows(); }, Qt::QueuedConnection);
}

bool CompositionListView::selectRows(const std::vector<QModelIndex>& rows) {
    applyingSelection_ = true;
    // The flag is up while selectExactly emits its synchronous selectionChanged signals.
    const bool changed = outline_->selectExactly(rows);
    applyingSelection_ = false;
    return changed;
}

std::vector<QModelIndex> CompositionListView::selectedRows() const {
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // Sorting by the top of each row's rectangle gives screen order rather than the order of
    // selection.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    return {rows.begin(), rows.end()};
}

std::vector<QModelIndex>
CompositionListView::contextRows(const QPoint& position,
                                 const std::function<bool(const QModelIndex&)>& holdsItem) const {
    // For example, with A and B selected, a right-click on C gives clicked 2 and rows A, B, C; a
    // click on B gives clicked 1; a click off the rows gives -1.
    std::vector<QModelIndex> rows = selectedRows();
    std::vector<int> selected(rows.size());
    std::iota(selected.begin(), selected.end(), 0);
    const QModelIndex at = outline_->indexAt(position);
    int clicked = -1;
    if (at.isValid() && holdsItem(at)) {
        clicked = int(std::find(rows.begin(), rows.end(), at) - rows.begin());
        if (clicked == int(rows.size()))
            rows.push_back(at);
    }
    std::vector<QModelIndex> actedOn;
    for (int row : clickedOrSelectedRows(clicked, selected,
                                         clicked < 0 ? CommandOrigin::contextClickOutsideRows
                                                     : CommandOrigin::menuOrKeyboard))
        actedOn.push_back(rows[std::size_t(row)]);
    return actedOn;
}

void CompositionListView::popUpMenu(const QString& name, const std::vector<std::vector<QAction*>>& groups,
                                    const QPoint& position, std::function<void()> closed) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    for (const auto& group : groups) {
        // Groups are compared by address, so a separator goes between groups, even around an empty
        // one, and never before the first.
        if (&group != &groups.front())
            menu->addSeparator();
        for (QAction* action : group)
            menu->addAction(action);
    }
    popUpContextMenu(*menu, outline_->viewport()->mapToGlobal(position), *this, std::move(closed));
}

bool CompositionListView::eventFilter(QObject* watched, QEvent* event) {
    // When keyPressed handles the key, the event is consumed and the outline never sees it.
    if (watched == outline_ && event->type() == QEvent::KeyPress &&
        keyPressed(*static_cast<QKeyEvent*>(event)))
        return true;
    // Resizing or showing the outline changes which rows are visible.
    if (watched == outline_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateVisibleRows();
    return QWidget::eventFilter(watched, event);
}

void CompositionListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Thumbnails are shown with the view here and hidden in hideEvent.
    thumbnails_->showIn(*this);
    updateVisibleRows();
}

void CompositionListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    thumbnails_->hide();
}

} // namespace tandrel
