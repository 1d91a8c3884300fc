#pragma once
// What the layer and slide lists' widgets share: the outline with its live thumbnails (kept to
// the rows in view while the list is on screen), drags out and drops in handed to the list's drop
// rules, the outline selection set from the compositor's without echoing back, the selection
// synced once the rows settle after an edit, and the sheet of a failed import. Each list says how
// its rows are selected, which rows are in view, its context menu and its keys. Behaviour lives in
// the list controllers; the views apply their state and forward input. Main thread only.
#include "ui/lists/CompositionListDrops.h"
#include "ui/lists/DragDropOutlineView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemModel;
class QAction;
class QKeyEvent;

namespace tandrel {

class CompositionListController;
class ListOutlineView;
class RowThumbnails;

class CompositionListView : public QWidget {
public:
    ~CompositionListView() override;

    ListOutlineView* outlineView() const;
    RowThumbnails& thumbnails() { return *thumbnails_; }
    // The sheet of an import that failed: "Could not import document" with the reason.
    void showImportFailure(const std::string& reason);
    // The failure sheet on screen, if any (for tests).
    QWidget* importFailureSheet() const { return failureSheet_; }

protected:
    explicit CompositionListView(QWidget* parent);

    // Shows `model`'s rows and follows `controller`'s reloads; called once the list's own model and
    // controller exist.
    void showRows(QAbstractItemModel& model, CompositionListController& controller);
    // Drops on the outline go to `drops`.
    template <class Place, class Records> void takeDrops(CompositionListDrops<Place, Records>& drops) {
        outline_->dropOperation = [&drops](const QMimeData& data, const QModelIndex& parent, int row,
                                           DragSource source, Qt::KeyboardModifiers modifiers) {
            return drops.operation(data, parent, row, source, modifiers);
        };
        outline_->performDrop = [this, &drops](const QMimeData& data, const QModelIndex& parent, int row,
                                               DragSource source, Qt::KeyboardModifiers modifiers) {
            const ListDropResult result = drops.drop(data, parent, row, source, modifiers);
            dropDidEnd(result);
            return result.changed;
        };
    }
    DragDropOutlineView& outline() const { return *outline_; }

    // Shows the failure sheet of an import, or has the rows it added selected once they settle;
    // true when something was added.
    template <class ImportResult> bool applyImport(const ImportResult& result) {
        return applyImport(!result.added.empty(), result.error);
    }
    bool applyImport(bool added, const std::optional<std::string>& error);
    // The rows settle after the reloads an edit caused; the compositor's selection is shown then.
    void scheduleSelectionSync();
    // Selects exactly `rows` without sending the selection back; true when it changed.
    bool selectRows(const std::vector<QModelIndex>& rows);
    // The selected rows, top to bottom.
    std::vector<QModelIndex> selectedRows() const;
    // The rows a context click at `position` acts on: the clicked row alone when it lies outside
    // the selection, else the selection; none for a click on no row or on a row holding no item.
    std::vector<QModelIndex> contextRows(const QPoint& position,
                                         const std::function<bool(const QModelIndex&)>& holdsItem) const;
    // Opens a context menu of the actions at `position`, a separator between groups; `closed` runs
    // once it closed (see ContextMenus.h).
    void popUpMenu(const QString& name, const std::vector<std::vector<QAction*>>& groups,
                   const QPoint& position, std::function<void()> closed);
    // A drop ended: its failure shows in the sheet.
    virtual void dropDidEnd(const ListDropResult& result);
    // The outline took the rows afresh, before the rows in view are taken.
    virtual void rowsWereReset() {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Selects the rows of the compositor's selection.
    virtual void selectCompositorRows() = 0;
    // The operator changed the outline's selection.
    virtual void selectionDidChange() = 0;
    virtual void showContextMenu(const QPoint& position) = 0;
    // True when the list took the key.
    virtual bool keyPressed(const QKeyEvent& key) = 0;
    // Hands the rows in view to the thumbnails.
    virtual void updateVisibleRows() = 0;

    DragDropOutlineView* outline_;
    std::unique_ptr<RowThumbnails> thumbnails_;
    QPointer<QWidget> failureSheet_;
    bool applyingSelection_ = false;
};

} // namespace tandrel
