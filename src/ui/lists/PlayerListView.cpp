/*
 * Shows the player list as an outline tree over PlayerListModel and routes its commands,
 * selection, clipboard and drag and drop to the controller and the host. Each entry of
 * commandActions becomes one QAction, used both by keyboard shortcuts and by the context menu.
 * While that menu is up, the actions act on the clicked rows kept in contextTargets_; otherwise
 * they act on the selection. Selection flows both ways between this view and the document's
 * selected player, and applyingSelection_ keeps each direction from echoing back. A drag reads its
 * payload once on entry, asks the controller's planner for a plan on each move, draws that plan's
 * place as a bar, and hands the rows to the controller on drop.
 */
#include "ui/lists/PlayerListView.h"

#include "document/SceneDocument.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "ui/controls/ContextMenus.h"
#include "ui/controls/DragLoop.h"
#include "ui/lists/ListActions.h"
#include "ui/lists/OutlineList.h"
#include "ui/lists/PlayerListModel.h"
#include "ui/lists/PlayerListServices.h"
#include "ui/lists/PlayerRowDelegate.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace tandrel {

namespace {

// One command's untranslated title, its QAction object name and its shortcuts; the order of
// commandActions is also the context menu's order.
struct CommandAction {
    PlayerListCommand command;
    const char* title;
    const char* name;
    QList<QKeySequence> shortcuts;
};

const std::vector<CommandAction>& commandActions() {
    // Built once on first use and shared by makeActions and every context menu.
    static const std::vector<CommandAction> actions{
        {PlayerListCommand::addGroup, "Add Group", "addGroupAction", {}},
        {PlayerListCommand::addPlayer, "Add Player…", "addPlayerAction", {}},
        {PlayerListCommand::choosePlayerToAttach, "Attach Player…", "attachPlayerAction", {}},
        {PlayerListCommand::detachPlayer, "Detach Player", "detachPlayerAction", {}},
        {PlayerListCommand::retryLoading, "Retry Loading", "retryLoadingAction", {}},
        {PlayerListCommand::revealInPlayerManager, "Manage Players…", "revealInPlayerManagerAction", {}},
        {PlayerListCommand::sortPlayers, "Sort Players by Name", "sortPlayersAction", {}},
        {PlayerListCommand::sortAllPlayers, "Sort All Players by Name", "sortAllPlayersAction", {}},
        {PlayerListCommand::copy, "Copy", "copyPlayersAction", {QKeySequence::Copy}},
        {PlayerListCommand::paste, "Paste", "pastePlayersAction", {QKeySequence::Paste}},
        {PlayerListCommand::remove,
         "Delete",
         "deletePlayersAction",
         {QKeySequence::Delete, Qt::Key_Backspace}},
    };
    return actions;
}

// Marks a copy with the scene it was copied from, so a paste knows whether it copies within it.
const QString copiedSceneType = QStringLiteral("application/x-tandrel.CopiedScene");

QByteArray sceneMark(const Scene* scene) {
    // Writes the scene's address as decimal text; a paste compares it with the current scene's
    // mark to tell a copy within this scene from a copy out of another document.
    return QByteArray::number(quintptr(scene));
}

// The last rows a player list of this program put on the clipboard: whatever else the clipboard
// holds came from elsewhere (platforms do not all tell who owns it).
QPointer<const QMimeData>& copiedRows() {
    // A QPointer turns null once the clipboard destroys that data, so a later clipboard object is
    // never taken for this program's copy.
    static QPointer<const QMimeData> rows;
    return rows;
}

} // namespace

PlayerListView::PlayerListView(PlayerListModel& model, PlayerListHost& host, QWidget* parent)
    : ListOutlineView(parent), model_(model), host_(host), controller_(model, host) {
    setModel(&model_);
    // The delegate reaches the shown items through the model, so it needs no state of its own.
    setItemDelegate(
        new PlayerRowDelegate([this](const QModelIndex& index) { return model_.item(index); }, this));
    setHeaderHidden(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDropIndicatorShown(false); // the drop planner's place is drawn instead
    setUniformRowHeights(true);
    // Every group shows expanded after every reload, and a new group at once.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        // A reset clears the tree's expansion and selection, so both are restored from the model
        // and the document.
        expandAll();
        selectDocumentSelectedPlayer();
    });
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // Only top-level insertions are groups; players inserted into a group need no
                // expanding.
                if (!parent.isValid())
                    for (int row = first; row <= last; ++row)
                        expand(model_.index(row, 0));
            });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    // Every 100 ms the viewport repaints while a visible row is loading. The timer stops itself
    // once none is, and any data change or reset starts it again so it can check.
    spinner_.setInterval(100);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        if (showsLoadingRow())
            viewport()->update();
        else
            spinner_.stop();
    });
    auto startSpinner = [this] {
        if (!spinner_.isActive())
            spinner_.start();
    };
    connect(&model_, &QAbstractItemModel::dataChanged, this, startSpinner);
    connect(&model_, &QAbstractItemModel::modelReset, this, startSpinner);
    makeActions();
}

void PlayerListView::setShowFailure(PlayerRowDelegate::ShowFailure showFailure) {
    // The delegate installed in the constructor is a PlayerRowDelegate, which makes this cast
    // hold.
    static_cast<PlayerRowDelegate*>(itemDelegate())->setShowFailure(std::move(showFailure));
}

PlayerListView::~PlayerListView() {
    // The tree view's own teardown must not reach the host, which may already be gone.
    selectionModel()->disconnect(this);
    model_.disconnect(this);
}

void PlayerListView::makeActions() {
    for (const CommandAction& entry : commandActions()) {
        auto* action = new QAction(tr(entry.title), this);
        action->setObjectName(QString::fromLatin1(entry.name));
        action->setShortcuts(entry.shortcuts);
        // The shortcuts fire only while focus is in this view or its children, so Delete and Paste
        // do not act on other widgets.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, command = entry.command] {
            // The targets are chosen when the action fires: the clicked rows while the context
            // menu is open, else the current selection.
            perform(command, inContextMenu_ ? contextTargets_ : selectedItems());
        });
        addAction(action);
        actions_[entry.command] = action;
    }
    // Before any selection exists, actions are validated against no targets.
    validateActions({});
}

void PlayerListView::sceneDocumentDidChange() {
    // Resubscribes to the new document's selected-player changes, ignoring those this view makes
    // itself. The model's reset for the new scene then reselects that document's player.
    auto document = host_.sceneDocument();
    selectionObserver_ = {};
    if (document)
        selectionObserver_ = ScopedObserver(std::string(SceneDocument::selectedPlayerDidChangeNotification),
                                            document, [this](const Notification&) {
                                                if (!applyingSelection_)
                                                    selectDocumentSelectedPlayer();
                                            });
    model_.setScene(document ? document->scene() : nullptr);
}

bool PlayerListView::showsLoadingRow() const {
    // Walks only the rows on screen, from the top of the viewport until a row starts below its
    // bottom.
    for (QModelIndex row = indexAt(QPoint(0, 0));
         row.isValid() && visualRect(row).top() < viewport()->height(); row = indexBelow(row))
        if (auto item = model_.item(row); item && item->isLoading())
            return true;
    return false;
}

// --- Selection ---

void PlayerListView::selectDocumentSelectedPlayer() {
    auto document = host_.sceneDocument();
    const QModelIndex index = document ? model_.indexOf(document->selectedPlayer().get()) : QModelIndex();
    // Set while changing the selection, so selectionDidChange does not write the same player back
    // to the document.
    applyingSelection_ = true;
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    applyingSelection_ = false;
    // Validates again here as well, since setting the same selection may emit no selection change.
    validateActions(selectedItems());
}

// The focus row counts only while it is selected. Otherwise the first selected row is used, e.g.
// after Ctrl-clicking the focus row off.
void PlayerListView::selectionDidChange() {
    validateActions(selectedItems());
    if (applyingSelection_)
        return;
    auto document = host_.sceneDocument();
    QModelIndex chosen = currentIndex();
    if (!selectionModel()->isSelected(chosen)) {
        const auto selected = selectionModel()->selectedRows();
        chosen = selected.isEmpty() ? QModelIndex() : selected.front();
    }
    auto item = model_.item(chosen);
    if (!document || !item)
        return;
    // Guards the document's resulting notification, so it does not reselect rows while the user is
    // still selecting.
    applyingSelection_ = true;
    document->setSelectedPlayer(item);
    applyingSelection_ = false;
    host_.showPlayerInspector();
}

PlayerItems PlayerListView::selectedItems() const {
    return targets(std::nullopt);
}

PlayerItems PlayerListView::targets(std::optional<QModelIndex> clicked) const {
    // The rows in outline order, each by its place in that order.
    std::vector<QModelIndex> rows;
    for (int group = 0; group < model_.rowCount(); ++group) {
        const QModelIndex groupIndex = model_.index(group, 0);
        rows.push_back(groupIndex);
        for (int player = 0; player < model_.rowCount(groupIndex); ++player)
            rows.push_back(model_.index(player, 0, groupIndex));
    }
    std::vector<int> selected;
    int clickedRow = -1;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (selectionModel()->isSelected(rows[row]))
            selected.push_back(int(row));
        if (clicked && clicked->isValid() && rows[row] == *clicked)
            clickedRow = int(row);
    }
    // A clicked index that is invalid means the menu opened outside every row; no index at all
    // means a keyboard or menu-bar command.
    const CommandOrigin origin = clicked && !clicked->isValid() ? CommandOrigin::contextClickOutsideRows
                                                                : CommandOrigin::menuOrKeyboard;
    PlayerItems items;
    for (int row : clickedOrSelectedRows(clickedRow, selected, origin))
        items.push_back(model_.item(rows[std::size_t(row)]));
    return items;
}

// --- Commands ---

void PlayerListView::validateActions(const PlayerItems& targets) {
    for (const auto& [command, action] : actions_)
        applyCommandState(*action, controller_.validate(command, targets));
}

void PlayerListView::perform(PlayerListCommand command, const PlayerItems& targets) {
    auto document = host_.sceneDocument();
    // Where new players go: from a row's context menu that row's group, as every other command of
    // that menu acts on the row clicked; else the document's selected player's.
    const std::shared_ptr<PlayerItem> place = inContextMenu_ && contextRow_ ? contextRow_
                                              : document                    ? document->selectedPlayer()
                                                                            : nullptr;
    switch (command) {
    case PlayerListCommand::addGroup:
        controller_.addGroup();
        break;
    case PlayerListCommand::addPlayer:
        controller_.addPlayer(place);
        break;
    case PlayerListCommand::remove:
        controller_.remove(targets);
        break;
    case PlayerListCommand::sortPlayers:
        controller_.sortPlayers(targets);
        break;
    case PlayerListCommand::sortAllPlayers:
        controller_.sortAllPlayers();
        break;
    case PlayerListCommand::choosePlayerToAttach:
        controller_.choosePlayerToAttach(targets);
        break;
    case PlayerListCommand::detachPlayer:
        controller_.detachPlayers(targets);
        break;
    case PlayerListCommand::retryLoading:
        controller_.retryLoading(targets);
        break;
    case PlayerListCommand::revealInPlayerManager:
        controller_.revealInPlayerManager(targets);
        break;
    case PlayerListCommand::copy: {
        // The clipboard takes ownership through release, while copiedRows keeps a non-owning
        // pointer to recognise this exact object at paste time.
        auto data = writePlayerRows(targets);
        data->setData(copiedSceneType, sceneMark(model_.scene().get()));
        copiedRows() = data.get();
        QGuiApplication::clipboard()->setMimeData(data.release());
        break;
    }
    case PlayerListCommand::paste: {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data)
            break;
        // Only the very object this program last copied counts as its own. Its scene mark then
        // tells a copy in this scene from a copy in another document.
        const bool ours = copiedRows() && data == copiedRows();
        const DragSource source = !ours ? DragSource::outside
                                  : data->data(copiedSceneType) == sceneMark(model_.scene().get())
                                      ? DragSource::thisList
                                      : DragSource::otherDocument;
        controller_.paste(
            readPlayerRows(*data, ours ? PasteboardOrigin::thisProgram : PasteboardOrigin::outside), place,
            source);
        break;
    }
    }
    // A command may change the scene or the selection, so the actions are checked again against
    // the current selection.
    validateActions(selectedItems());
}

void PlayerListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex clicked = indexAt(event->pos());
    inContextMenu_ = true;
    // Captured before the menu opens, so the actions keep acting on these rows even if the
    // selection changes meanwhile.
    contextTargets_ = targets(clicked);
    contextRow_ = clicked.isValid() ? model_.item(clicked) : nullptr;
    validateActions(contextTargets_);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("playerListMenu"));
    for (const CommandAction& entry : commandActions()) {
        // Separators split the commands before Copy and before Delete, following commandActions'
        // order.
        if (entry.command == PlayerListCommand::copy || entry.command == PlayerListCommand::remove)
            menu->addSeparator();
        menu->addAction(actions_.at(entry.command));
    }
    // The callback clears the context state and validates the actions again for the selection.
    popUpContextMenu(*menu, event->globalPos(), *this, [this] {
        inContextMenu_ = false;
        contextTargets_.clear();
        contextRow_.reset();
        validateActions(selectedItems());
    });
}

// --- Drag and drop ---

void PlayerListView::startDrag(Qt::DropActions) {
    // A drag always carries the selected rows, whatever actions Qt proposes.
    const PlayerItems rows = selectedItems();
    if (rows.empty())
        return;
    dragLoop::run(*this, writePlayerRows(rows));
}

DragSource PlayerListView::dragSource(const QDropEvent& event) const {
    // A drag from this widget is this list, one from any other widget of the program is another
    // document, and one with no source widget comes from outside.
    if (event.source() == this)
        return DragSource::thisList;
    return event.source() ? DragSource::otherDocument : DragSource::outside;
}

DropPlace PlayerListView::proposedPlace(const QPoint& position) const {
    // Outside every row there is no proposed place.
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    const QRect rect = visualRect(index);
    if (!index.parent().isValid()) {
        const int group = index.row();
        // A group row is cut into quarters. For a 20-pixel row at y 100, above 105 drops before
        // the group, and below 114 drops after it or into its first slot. Anywhere between drops
        // onto the group.
        const int quarter = rect.height() / 4;
        if (position.y() < rect.top() + quarter)
            return {{}, group};
        if (position.y() > rect.bottom() - quarter)
            return isExpanded(index) && model_.rowCount(index) > 0 ? DropPlace{{group}, 0}
                                                                   : DropPlace{{}, group + 1};
        return {{group}, -1};
    }
    const int group = index.parent().row();
    // Over a player, the upper half drops onto that player and the lower half drops after it.
    if (position.y() < rect.center().y())
        return {{group, index.row()}, -1};
    return {{group}, index.row() + 1};
}

std::optional<DropPlan> PlayerListView::planDrop(QDropEvent& event) {
    if (!dragRows_)
        return std::nullopt;
    const DragSource source = dragSource(event);
    // A plan whose operation is none is treated like no plan, so the move is refused and no
    // indicator is drawn.
    DropPlan plan =
        controller_.planner().plan(proposedPlace(event.position().toPoint()),
                                   controller_.dropPayload(*dragRows_, source), event.modifiers(), source);
    if (plan.operation == DropOperation::none)
        return std::nullopt;
    return plan;
}

void PlayerListView::dragEnterEvent(QDragEnterEvent* event) {
    const DragSource source = dragSource(*event);
    // The payload is read once on entry and reused for every move, with its origin taken from the
    // drag's source.
    dragRows_ =
        readPlayerRows(*event->mimeData(), source == DragSource::outside ? PasteboardOrigin::outside
                                                                         : PasteboardOrigin::thisProgram);
    // A drag holding no groups or players is refused outright.
    if (dragRows_->groups.empty() && dragRows_->players.empty()) {
        dragRows_.reset();
        event->ignore();
        return;
    }
    event->accept();
    // Plans for the entry position at once, so the first indicator and drop action do not wait for
    // a move.
    dragMoveEvent(event);
}

void PlayerListView::dragMoveEvent(QDragMoveEvent* event) {
    plan_ = planDrop(*event);
    viewport()->update();
    // An empty answer area: the answer holds for this position only, so every move is asked again
    // (the default area, the whole list, would keep the first answer for all of it).
    if (!plan_) {
        event->ignore(QRect());
        return;
    }
    event->setDropAction(plan_->operation == DropOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept(QRect());
}

void PlayerListView::dragLeaveEvent(QDragLeaveEvent* event) {
    plan_.reset();
    dragRows_.reset();
    viewport()->update();
    event->accept();
}

void PlayerListView::dropEvent(QDropEvent* event) {
    auto plan = planDrop(*event);
    // The drag state and indicator are cleared before asking the controller, so they go whether
    // the drop is taken or refused.
    auto rows = std::move(dragRows_);
    dragRows_.reset();
    plan_.reset();
    viewport()->update();
    if (!plan || !rows || !controller_.acceptDrop(*plan, std::move(*rows), dragSource(*event))) {
        event->ignore();
        return;
    }
    event->setDropAction(plan->operation == DropOperation::copy ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

QRect PlayerListView::indicatorRect(const DropPlan& plan) const {
    QModelIndex parent;
    // Only the first entry of the place's parent path picks the group, so the indicator is placed
    // at most one level deep.
    if (!plan.place.parent.empty())
        parent = model_.index(plan.place.parent.front(), 0);
    const int count = model_.rowCount(parent);
    int y = 0;
    int left = 0;
    if (plan.place.row < count) {
        const QRect rect = visualRect(model_.index(plan.place.row, 0, parent));
        y = rect.top();
        left = rect.left();
    } else if (count > 0) {
        QModelIndex last = model_.index(count - 1, 0, parent);
        left = visualRect(last).left();
        // Below the last row of that level, its children included.
        while (isExpanded(last) && model_.rowCount(last) > 0)
            last = model_.index(model_.rowCount(last) - 1, 0, last);
        y = visualRect(last).bottom() + 1;
    } else {
        // In an empty group, the bar sits just under the group's row, indented by one level.
        const QRect rect = visualRect(parent);
        y = rect.bottom() + 1;
        left = rect.left() + indentation();
    }
    // A 2-pixel bar straddling y, running from the row's left edge to the viewport's right edge.
    return QRect(left, y - 1, viewport()->width() - left, 2);
}

void PlayerListView::paintEvent(QPaintEvent* event) {
    // The indicator is painted after the tree, so it lies on top of the rows.
    ListOutlineView::paintEvent(event);
    if (!plan_)
        return;
    QPainter painter(viewport());
    painter.fillRect(indicatorRect(*plan_), palette().color(QPalette::Highlight));
}

} // namespace tandrel
