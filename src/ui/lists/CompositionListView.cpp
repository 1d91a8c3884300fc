#include "ui/lists/CompositionListView.h"

#include "ui/lists/CompositionListController.h"
#include "ui/lists/MediaFileDialogs.h"
#include "ui/lists/RowThumbnails.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tandrel {

CompositionListView::CompositionListView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new DragDropOutlineView(this);
    outline_->setUniformRowHeights(false);
    thumbnails_ = std::make_unique<RowThumbnails>([this] { outline_->viewport()->update(); });
    outline_->installEventFilter(this);
    layout->addWidget(outline_);
    connect(outline_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showContextMenu(position); });
}

CompositionListView::~CompositionListView() = default;

void CompositionListView::showRows(QAbstractItemModel& model, CompositionListController& controller) {
    outline_->setModel(&model);
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        rowsWereReset();
        updateVisibleRows();
    });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { updateVisibleRows(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { updateVisibleRows(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { updateVisibleRows(); });
    connect(outline_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!applyingSelection_)
            selectionDidChange();
    });
    controller.selectCompositorRows = [this] { selectCompositorRows(); };
}

ListOutlineView* CompositionListView::outlineView() const {
    return outline_;
}

void CompositionListView::showImportFailure(const std::string& reason) {
    failureSheet_ = showImportFailureSheet(this, reason);
}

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
    QMetaObject::invokeMethod(
        this, [this] { selectCompositorRows(); }, Qt::QueuedConnection);
}

bool CompositionListView::selectRows(const std::vector<QModelIndex>& rows) {
    applyingSelection_ = true;
    const bool changed = outline_->selectExactly(rows);
    applyingSelection_ = false;
    return changed;
}

bool CompositionListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == outline_ && event->type() == QEvent::KeyPress &&
        keyPressed(*static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == outline_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateVisibleRows();
    return QWidget::eventFilter(watched, event);
}

void CompositionListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    thumbnails_->showIn(*this);
    updateVisibleRows();
}

void CompositionListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    thumbnails_->hide();
}

} // namespace tandrel
