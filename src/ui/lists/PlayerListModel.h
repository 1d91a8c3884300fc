#pragma once
// The item model of the player list: the scene's groups at the top level, each group's players
// below it. It keeps its own copy of the tree's shape, changed only between Qt's begin and end
// calls, so the views never see the scene ahead of the rows they were told about: edits of the
// list report each row they insert, remove or move, and only a reload (a change of the scene's
// player list from elsewhere, such as undo) resets the model. A group's or player's state and
// record changes redraw its row alone, once per coalescing level. Main thread only.
#include "model/foundation/ScopedObserver.h"

#include <QAbstractItemModel>

#include <memory>
#include <unordered_map>
#include <vector>

namespace tandrel {

class Player;
class PlayerGroup;
class PlayerItem;
class Scene;

class PlayerListModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit PlayerListModel(QObject* parent = nullptr);
    ~PlayerListModel() override;

    // Shows `scene` (none: nothing) and resets.
    void setScene(std::shared_ptr<Scene> scene);
    const std::shared_ptr<Scene>& scene() const { return scene_; }
    // While suspended the scene's player-list notifications do not reload; the edits report their
    // rows themselves. Levels nest.
    void suspendReloads() { ++suspendedReloads_; }
    void resumeReloads() { --suspendedReloads_; }
    // Resets the rows to the scene's groups and players.
    void reload();

    std::shared_ptr<PlayerItem> item(const QModelIndex& index) const;
    QModelIndex indexOf(const PlayerItem* item) const;

    // --- Row edits, each after the scene made the same change ---
    void groupInserted(int row);
    void groupRemoved(int row);
    void groupMoved(int from, int to);
    void playerInserted(int groupRow, int row);
    void playerRemoved(int groupRow, int row);
    void playerMoved(int fromGroupRow, int fromRow, int toGroupRow, int toRow);
    // Whether the rows show the scene's groups and players as they are.
    bool matchesScene() const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct GroupRow {
        std::shared_ptr<PlayerGroup> group;
        std::vector<std::shared_ptr<Player>> players;
        int row = 0;
    };

    GroupRow& makeGroupRow(int row);
    void renumberGroups();
    void refreshRow(const void* address);
    void itemDidChange(const void* address);

    std::shared_ptr<Scene> scene_;
    std::vector<std::unique_ptr<GroupRow>> groups_;
    // Each shown group and player, by address, to the group row it is or lies in.
    std::unordered_map<const void*, GroupRow*> rowOfItem_;
    int suspendedReloads_ = 0;
    ScopedObserver playerListObserver_;
    ScopedObserver stateObserver_;
    ScopedObserver dataObserver_;
};

} // namespace tandrel
