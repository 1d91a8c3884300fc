#pragma once
// The commands of the player list, as plain methods over the rows they act on (the clicked or
// selected groups and players), with one validation for their menu items, and the drop and paste
// of pasteboard rows. Each edit goes through the scene's undoable operations under the list's undo
// names and reports its rows to the model one by one. Main thread only.
#include "ui/lists/CommandState.h"
#include "ui/lists/DropPlanner.h"
#include "ui/lists/PlayerPasteboard.h"

#include <memory>
#include <string>
#include <vector>

namespace tandrel {

class Player;
class PlayerGroup;
class PlayerItem;
class PlayerListHost;
class PlayerListModel;
class UndoManager;

enum class PlayerListCommand {
    addGroup,
    addPlayer,
    remove,
    sortPlayers,
    sortAllPlayers,
    choosePlayerToAttach,
    detachPlayer,
    retryLoading,
    revealInPlayerManager,
    copy,
    paste,
};

using PlayerItems = std::vector<std::shared_ptr<PlayerItem>>;

// Row kinds of a drop payload.
enum PlayerDropKind { groupRows = 0, playerRows = 1 };

class PlayerListController {
public:
    PlayerListController(PlayerListModel& model, PlayerListHost& host);

    // `targets`: the clicked or selected rows, in row order.
    CommandState validate(PlayerListCommand command, const PlayerItems& targets) const;

    // --- Commands ---
    // A new group at the end ("Add Group"); none without a scene.
    std::shared_ptr<PlayerGroup> addGroup();
    // Opens the picker for the group of `selected` (a group, or a player's group; else the first).
    void addPlayer(const std::shared_ptr<PlayerItem>& selected);
    // What the picker's add button does: the screens into `group`, or into a new group when none,
    // in one step ("Add Player", "Add Players"); the first new player becomes the selection.
    void insertPickedPlayers(std::shared_ptr<PlayerGroup> group, const std::vector<GScreenData>& screens);
    void remove(const PlayerItems& targets);
    // `targets` empty or groups only: those groups (every group when empty).
    void sortPlayers(const PlayerItems& targets);
    void sortAllPlayers();
    void choosePlayerToAttach(const PlayerItems& targets);
    // Pairs the players with the chosen screens, first with first.
    void attachPlayers(const std::vector<std::shared_ptr<Player>>& players,
                       const std::vector<GScreenData>& screens);
    void detachPlayers(const PlayerItems& targets);
    void retryLoading(const PlayerItems& targets);
    void revealInPlayerManager(const PlayerItems& targets);

    // --- Drag and drop, copy and paste ---
    DropPlanner planner() const;
    // The payload as the planner sees it: its kind, count and, from this list, the dragged rows.
    DropPayload dropPayload(const PlayerRowsPayload& rows, DragSource source) const;
    // Performs a planned drop; answers whether anything was done. Groups from another document land
    // once their media are copied into this document's store, off the main thread.
    bool acceptDrop(const DropPlan& plan, PlayerRowsPayload rows, DragSource source);
    // Pasted rows land after the selected group, or in the selected player's group after it (else
    // at the end); `source` says whether they were copied from this document.
    bool paste(PlayerRowsPayload rows, const std::shared_ptr<PlayerItem>& selected, DragSource source);

    // The targets' players in order: a player itself, a group its players.
    static std::vector<std::shared_ptr<Player>> playersOf(const PlayerItems& targets);

private:
    UndoManager* undoManager() const;
    void setActionName(const std::string& name) const;
    bool acceptGroups(int index, std::vector<GroupPasteboardData> groups, DropOperation operation,
                      DragSource source);
    // The group of this list a dragged one is (none: it arrives as a new group).
    std::shared_ptr<PlayerGroup> existingGroup(const GroupPasteboardData& dragged, DragSource source) const;
    // Moves or adds the groups at the index in one step, their media already this document's.
    void landGroups(int index, std::vector<GroupPasteboardData> groups, DropOperation operation,
                    DragSource source);
    bool acceptPlayers(int groupRow, int index, const std::vector<PlayerData>& players,
                       DropOperation operation, DragSource source);
    void sortGroups(const std::vector<std::shared_ptr<PlayerGroup>>& groups);
    void registerOrderUndo(const std::vector<std::shared_ptr<PlayerGroup>>& groups);

    PlayerListModel& model_;
    PlayerListHost& host_;
    // Held only by the controller: a drop whose copies end after it went finds it expired.
    std::shared_ptr<const bool> lifetime_ = std::make_shared<const bool>(true);
};

} // namespace tandrel
