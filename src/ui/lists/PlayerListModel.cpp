/*
 * Mirrors the scene's groups and players as a two-level Qt item model, kept in its own GroupRow
 * copies so views only see changes reported between Qt's begin and end calls. A group index
 * carries a null internal pointer and the group's row. A player index carries its GroupRow as the
 * pointer and the player's place in that row's vector. rowOfItem_ maps each shown group's and
 * player's address to its GroupRow, and every edit updates it together with groups_ and the stored
 * group numbers. reload rebuilds everything, while each row-edit method patches one row and reads
 * the scene, so the scene must have changed first.
 */
#include "ui/lists/PlayerListModel.h"

#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/CoalescingTask.h"
#include "ui/controls/QtText.h"

#include <QPointer>

#include <algorithm>

namespace tandrel {

PlayerListModel::PlayerListModel(QObject* parent) : QAbstractItemModel(parent) {
    // Both observers pass no sender, so state and data changes of every item arrive here;
    // itemDidChange drops those of items this model does not show.
    auto changed = [this](const Notification& notification) { itemDidChange(notification.object.address()); };
    stateObserver_ = ScopedObserver(std::string(PlayerItem::stateDidChangeNotification), nullptr, changed);
    dataObserver_ = ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), nullptr, changed);
}

PlayerListModel::~PlayerListModel() = default;

void PlayerListModel::setScene(std::shared_ptr<Scene> scene) {
    scene_ = std::move(scene);
    // The old scene's observer is dropped before subscribing to the new scene, so list changes of
    // a scene no longer shown cannot reload this model.
    playerListObserver_ = {};
    if (scene_)
        playerListObserver_ = ScopedObserver(std::string(Scene::playerListDidChangeNotification), scene_,
                                             [this](const Notification&) {
                                                 // While suspended, the edit methods report their own
                                                 // rows, so a reset here would repeat work already
                                                 // shown to the views.
                                                 if (suspendedReloads_ == 0)
                                                     reload();
                                             });
    reload();
}

void PlayerListModel::reload() {
    // Clearing both containers inside the reset keeps rowOfItem_ from holding pointers to
    // destroyed GroupRows while views still see the old rows.
    beginResetModel();
    groups_.clear();
    rowOfItem_.clear();
    if (scene_)
        for (std::size_t row = 0; row < scene_->groups().size(); ++row)
            makeGroupRow(int(row));
    endResetModel();
}

// Snapshots the scene group at `row` and its players vector, then registers the group and each
// player in rowOfItem_ before inserting. Renumbering afterwards shifts later groups, e.g.
// inserting at 1 among three groups makes the old rows 1 and 2 become 2 and 3.
PlayerListModel::GroupRow& PlayerListModel::makeGroupRow(int row) {
    auto entry = std::make_unique<GroupRow>();
    entry->group = scene_->groups()[std::size_t(row)];
    entry->players = entry->group->players();
    rowOfItem_[ObjectIdentity(entry->group).address()] = entry.get();
    for (const auto& player : entry->players)
        rowOfItem_[ObjectIdentity(player).address()] = entry.get();
    // The GroupRow lives behind a unique_ptr, so the pointers stored in rowOfItem_ stay valid when
    // groups_ reallocates or shifts.
    auto& made = *groups_.insert(groups_.begin() + row, std::move(entry));
    renumberGroups();
    return *made;
}

// Keeps each GroupRow's row equal to its place in groups_; indexOf, parent and refreshRow build
// group indices from this number.
void PlayerListModel::renumberGroups() {
    for (std::size_t row = 0; row < groups_.size(); ++row)
        groups_[row]->row = int(row);
}

std::shared_ptr<PlayerItem> PlayerListModel::item(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    // A non-null internal pointer marks a player index, whose row is its place in that GroupRow; a
    // null pointer marks a group index.
    if (auto* group = static_cast<GroupRow*>(index.internalPointer()))
        return group->players[std::size_t(index.row())];
    return groups_[std::size_t(index.row())]->group;
}

QModelIndex PlayerListModel::indexOf(const PlayerItem* item) const {
    auto found = item ? rowOfItem_.find(ObjectIdentity(item).address()) : rowOfItem_.end();
    if (found == rowOfItem_.end())
        return {};
    GroupRow* group = found->second;
    // The map tells which GroupRow is involved; comparing with its group separates the group
    // itself from one of its players, whose row is then found by a linear search.
    if (group->group.get() == item)
        return createIndex(group->row, 0, nullptr);
    auto player = std::find_if(group->players.begin(), group->players.end(),
                               [item](const auto& entry) { return entry.get() == item; });
    return createIndex(int(player - group->players.begin()), 0, group);
}

// --- Row edits ---

void PlayerListModel::groupInserted(int row) {
    // makeGroupRow reads scene_->groups()[row], so the scene must already hold the new group at
    // that row.
    beginInsertRows({}, row, row);
    makeGroupRow(row);
    endInsertRows();
}

void PlayerListModel::groupRemoved(int row) {
    beginRemoveRows({}, row, row);
    auto& entry = groups_[std::size_t(row)];
    // The map holds raw pointers into this GroupRow, so its entries go before the row itself is
    // destroyed.
    rowOfItem_.erase(ObjectIdentity(entry->group).address());
    for (const auto& player : entry->players)
        rowOfItem_.erase(ObjectIdentity(player).address());
    groups_.erase(groups_.begin() + row);
    renumberGroups();
    endRemoveRows();
}

void PlayerListModel::groupMoved(int from, int to) {
    if (from == to)
        return;
    // Qt's destination counts rows before the move, so a move down adds one: moving group 0 to 2
    // passes 3, moving 2 to 0 passes 0.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    auto entry = std::move(groups_[std::size_t(from)]);
    groups_.erase(groups_.begin() + from);
    groups_.insert(groups_.begin() + to, std::move(entry));
    renumberGroups();
    endMoveRows();
}

void PlayerListModel::playerInserted(int groupRow, int row) {
    GroupRow& group = *groups_[std::size_t(groupRow)];
    beginInsertRows(createIndex(groupRow, 0, nullptr), row, row);
    // The player is read from the scene's group, which already holds it at `row`.
    const auto& player = group.group->players()[std::size_t(row)];
    group.players.insert(group.players.begin() + row, player);
    rowOfItem_[ObjectIdentity(player).address()] = &group;
    endInsertRows();
}

void PlayerListModel::playerRemoved(int groupRow, int row) {
    GroupRow& group = *groups_[std::size_t(groupRow)];
    beginRemoveRows(createIndex(groupRow, 0, nullptr), row, row);
    rowOfItem_.erase(ObjectIdentity(group.players[std::size_t(row)]).address());
    group.players.erase(group.players.begin() + row);
    endRemoveRows();
}

void PlayerListModel::playerMoved(int fromGroupRow, int fromRow, int toGroupRow, int toRow) {
    if (fromGroupRow == toGroupRow && fromRow == toRow)
        return;
    GroupRow& from = *groups_[std::size_t(fromGroupRow)];
    GroupRow& to = *groups_[std::size_t(toGroupRow)];
    // Only a move down within one group shifts Qt's destination. From row 1 to row 3 of the same
    // group passes 4; to row 3 of another group passes 3, already in that group's numbering.
    const int destination = fromGroupRow == toGroupRow && toRow > fromRow ? toRow + 1 : toRow;
    beginMoveRows(createIndex(fromGroupRow, 0, nullptr), fromRow, fromRow,
                  createIndex(toGroupRow, 0, nullptr), destination);
    auto player = std::move(from.players[std::size_t(fromRow)]);
    from.players.erase(from.players.begin() + fromRow);
    // Repoints the player's entry to the target group, so later lookups build its index under that
    // group.
    rowOfItem_[ObjectIdentity(player).address()] = &to;
    to.players.insert(to.players.begin() + toRow, std::move(player));
    endMoveRows();
}

bool PlayerListModel::matchesScene() const {
    // With no scene, only an empty model matches. Otherwise each group pointer and each players
    // vector must equal the scene's, element by element.
    const std::size_t count = scene_ ? scene_->groups().size() : 0;
    if (groups_.size() != count)
        return false;
    for (std::size_t row = 0; row < count; ++row)
        if (groups_[row]->group != scene_->groups()[row] ||
            groups_[row]->players != groups_[row]->group->players())
            return false;
    return true;
}

// --- Live rows ---

void PlayerListModel::itemDidChange(const void* address) {
    // Items this model does not show are dropped before any coalescing is scheduled.
    if (!rowOfItem_.contains(address))
        return;
    // Inside a coalescing level, a burst of changes of one item redraws its row once.
    coalesce(ObjectIdentity(static_cast<const char*>(address)), [model = QPointer(this), address] {
        // The refresh may run later, so the QPointer skips it once the model is gone, and the
        // address is looked up again then.
        if (model)
            model->refreshRow(address);
    });
}

void PlayerListModel::refreshRow(const void* address) {
    // The item may have been removed or moved between the change and this deferred refresh; a
    // missing entry means nothing to redraw.
    auto found = rowOfItem_.find(address);
    if (found == rowOfItem_.end())
        return;
    GroupRow* group = found->second;
    QModelIndex index;
    // Groups and players are told apart the same way as in indexOf, but by address, since only the
    // address was kept.
    if (ObjectIdentity(group->group).address() == address) {
        index = createIndex(group->row, 0, nullptr);
    } else {
        auto player =
            std::find_if(group->players.begin(), group->players.end(),
                         [address](const auto& entry) { return ObjectIdentity(entry).address() == address; });
        index = createIndex(int(player - group->players.begin()), 0, group);
    }
    emit dataChanged(index, index);
}

// --- QAbstractItemModel ---

QModelIndex PlayerListModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 exists. Under the root the rows are groups, and under a group index the rows
    // are its players, tagged with that GroupRow.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(groups_.size()) ? createIndex(row, 0, nullptr) : QModelIndex();
    if (parent.internalPointer())
        return {}; // players have no children
    GroupRow* group = groups_[std::size_t(parent.row())].get();
    return row < int(group->players.size()) ? createIndex(row, 0, group) : QModelIndex();
}

QModelIndex PlayerListModel::parent(const QModelIndex& child) const {
    // A group index has a null pointer, so its parent is the root; a player's pointer gives its
    // group's current row.
    auto* group = child.isValid() ? static_cast<GroupRow*>(child.internalPointer()) : nullptr;
    return group ? createIndex(group->row, 0, nullptr) : QModelIndex();
}

int PlayerListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return int(groups_.size());
    // A player index as parent has no children.
    if (parent.internalPointer())
        return 0;
    return int(groups_[std::size_t(parent.row())]->players.size());
}

int PlayerListModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
    auto shown = item(index);
    if (!shown)
        return {};
    // Display and edit roles show the item's name converted by qt(); other roles get nothing.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return qt(shown->name());
    return {};
}

Qt::ItemFlags PlayerListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Drops are taken on the empty area and on group rows; player rows can be dragged but take no
    // drop.
    if (!index.isValid() || !index.internalPointer())
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

Qt::DropActions PlayerListModel::supportedDropActions() const {
    // Both copy and move are offered; the drop plan chooses between them.
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions PlayerListModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

} // namespace tandrel
