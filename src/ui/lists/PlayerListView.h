#pragma once
// The player list's view: an outline of the scene's groups and players that draws its rows with
// the row delegate, keeps every group expanded after each reload, mirrors the document's selected
// player, offers the list's commands in its context menu and keys, and drags, drops, copies and
// pastes rows. What each of these does is the controller's; the view only gathers the rows a
// command acts on, asks the drop planner while a drag hovers and draws its indicator.
#include "model/foundation/ScopedObserver.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/lists/PlayerListController.h"
#include "ui/lists/PlayerRowDelegate.h"

#include <QTimer>

#include <map>
#include <optional>

namespace tandrel {

class PlayerListModel;

class PlayerListView final : public ListOutlineView {
    Q_OBJECT

public:
    PlayerListView(PlayerListModel& model, PlayerListHost& host, QWidget* parent = nullptr);
    ~PlayerListView() override;

    PlayerListController& controller() { return controller_; }
    // What a click on a row's failure sign shows (the failure as a tooltip without it).
    void setShowFailure(PlayerRowDelegate::ShowFailure showFailure);
    PlayerListModel& listModel() const { return model_; }
    QAction* action(PlayerListCommand command) const { return actions_.at(command); }

    // Follows the host's document: shows its scene and mirrors its selected player.
    void sceneDocumentDidChange();

    // The rows a command acts on, in row order: for a context click (`clicked` given) the clicked
    // row alone when it lies outside the selection, none when it hit no row, else the selection;
    // for the menu and keys (none given) the selection.
    PlayerItems targets(std::optional<QModelIndex> clicked) const;
    PlayerItems selectedItems() const;
    // Runs the command on `targets` (the path every menu item and key takes).
    void perform(PlayerListCommand command, const PlayerItems& targets);
    // Updates each action from the controller's validation for `targets`.
    void validateActions(const PlayerItems& targets);

    // Where a drag over `position` (viewport coordinates) is proposed, in the planner's terms.
    DropPlace proposedPlace(const QPoint& position) const;
    // The drop plan shown while a drag hovers.
    const std::optional<DropPlan>& hoveredPlan() const { return plan_; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void makeActions();
    void selectDocumentSelectedPlayer();
    void selectionDidChange();
    DragSource dragSource(const QDropEvent& event) const;
    std::optional<DropPlan> planDrop(QDropEvent& event);
    QRect indicatorRect(const DropPlan& plan) const;
    bool showsLoadingRow() const;

    PlayerListModel& model_;
    PlayerListHost& host_;
    PlayerListController controller_;
    std::map<PlayerListCommand, QAction*> actions_;
    PlayerItems contextTargets_;
    // The row the context menu was opened on; none on the empty area.
    std::shared_ptr<PlayerItem> contextRow_;
    bool inContextMenu_ = false;
    bool applyingSelection_ = false;
    // The rows of the drag that hovers, read once when it enters.
    std::optional<PlayerRowsPayload> dragRows_;
    std::optional<DropPlan> plan_;
    ScopedObserver selectionObserver_;
    // Turns the loading indicators while a shown row is loading.
    QTimer spinner_;
};

} // namespace tandrel
