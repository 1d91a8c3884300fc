/*
 * Carries out the player list's commands on the model's current scene and reports each changed row
 * to PlayerListModel itself. Edits go through the scene's undoable operations with the host
 * document's UndoManager, or with none when there is no document, and the action is named first.
 * SuspendedReloads stops the model from reloading while rows are reported one by one. A sort
 * registers one undo that restores a captured player order, and that restore registers the order
 * it replaces. For drops, dropPayload describes the drag, planner adjusts the proposed place, and
 * acceptDrop hands off to acceptGroups or acceptPlayers. Groups from elsewhere first have their
 * media copied asynchronously, then landGroups inserts them, guarded by lifetime_.
 */
#include "ui/lists/PlayerListController.h"

#include "app/Alert.h"
#include "document/SceneDocument.h"
#include "media/MediaContainer.h"
#include "media/MediaImports.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/PlayerListModel.h"
#include "ui/lists/PlayerListServices.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <unordered_map>

namespace tandrel {

namespace {

// "<one>" for a single item, else "<many>".
std::string countedName(std::size_t count, const char* one, const char* many) {
    // Returns a std::string built from whichever literal the count picks. Zero takes the plural.
    return count == 1 ? one : many;
}

// Holds the model's reloads off while an edit reports its rows itself.
class SuspendedReloads {
public:
    // The destructor resumes reloads on every way out of the scope, including early returns.
    explicit SuspendedReloads(PlayerListModel& model) : model_(model) { model_.suspendReloads(); }
    ~SuspendedReloads() { model_.resumeReloads(); }
    SuspendedReloads(const SuspendedReloads&) = delete;
    SuspendedReloads& operator=(const SuspendedReloads&) = delete;

private:
    PlayerListModel& model_;
};

// Keeps only the groups among the items, in their order. Players are dropped.
std::vector<std::shared_ptr<PlayerGroup>> groupsOf(const PlayerItems& items) {
    std::vector<std::shared_ptr<PlayerGroup>> groups;
    for (const auto& item : items)
        if (auto group = std::dynamic_pointer_cast<PlayerGroup>(item))
            groups.push_back(std::move(group));
    return groups;
}

// Each player's identifier to its place in the groups' players, taken in group order.
using PlayerOrder = std::unordered_map<std::string, std::size_t>;

// Numbers players across all groups in sequence. For example, groups A(p, q) and B(r) give p 0, q
// 1 and r 2. If an identifier repeats, emplace keeps its first position.
PlayerOrder playerOrder(const std::vector<std::shared_ptr<PlayerGroup>>& groups) {
    PlayerOrder order;
    std::size_t position = 0;
    for (const auto& group : groups)
        for (const auto& player : group->players())
            order.emplace(player->identifier(), position++);
    return order;
}

// Puts the group's players into `players`' order, one move at a time (no undo of its own).
void reorderPlayers(Scene& scene, const std::shared_ptr<PlayerGroup>& group,
                    const std::vector<std::shared_ptr<Player>>& players) {
    // Each pass brings the player meant for this position to it. Earlier positions are already
    // final. For example, [c, a, b] towards [a, b, c]: a moves from 1 to 0, giving [a, c, b]; b
    // moves from 2 to 1; c is already in place. Players not in the group are skipped. The null
    // undo manager keeps the single moves off the undo stack, and the caller registers the whole
    // order instead.
    for (std::size_t position = 0; position < players.size(); ++position) {
        auto index = group->indexOfPlayer(*players[position]);
        if (index && *index != position)
            scene.movePlayer(*index, group, position, group, nullptr);
    }
}

// Tells the group's screens their new places.
void announceNewOrder(const std::shared_ptr<PlayerGroup>& group) {
    NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, group);
    group->updateGridPosition(false, true, "player.gridPos");
}

// Declared ahead because restoreOrder and registerRestoreOrder call each other.
void registerRestoreOrder(Scene& scene, UndoManager& undoManager, const PlayerOrder& order);

// Puts every group's players back into `order`; players it does not know go last, in their order.
void restoreOrder(Scene& scene, UndoManager& undoManager, const PlayerOrder& order) {
    // The current order is captured before anything moves, so undoing this restore brings it back.
    registerRestoreOrder(scene, undoManager, playerOrder(scene.groups()));
    // Iterates over a copy of the scene's group list.
    for (const auto& group : std::vector(scene.groups())) {
        auto players = group->players();
        // A player missing from the order gets order.size(), which is past every known position,
        // and the stable sort keeps such players in their current order. For example, order {p 0,
        // q 1} and group [r, q, p] sort to [p, q, r].
        std::stable_sort(players.begin(), players.end(), [&](const auto& a, const auto& b) {
            auto first = order.find(a->identifier()), second = order.find(b->identifier());
            const auto last = order.size();
            return (first == order.end() ? last : first->second) <
                   (second == order.end() ? last : second->second);
        });
        reorderPlayers(scene, group, players);
        announceNewOrder(group);
    }
}

void registerRestoreOrder(Scene& scene, UndoManager& undoManager, const PlayerOrder& order) {
    // The entry holds the scene weakly, so it does not keep the scene alive. Once the scene is
    // gone, the undo does nothing. The order is captured by value.
    undoManager.registerUndo(&scene, [weakScene = scene.weak_from_this(), order](UndoManager& manager) {
        if (auto owner = weakScene.lock())
            restoreOrder(*owner, manager, order);
    });
}

// A copy of a group of this scene: a new identifier and the name followed by " copy".
PlayerData duplicateGroupRecord(PlayerData record) {
    record.identifier = randomIdentifier(7);
    // For example, "Stage" becomes "Stage copy". A group without a name gets the default group
    // name followed by " copy".
    record.name = record.name.value_or(std::string(PlayerGroup::defaultGroupName)) + " copy";
    return record;
}

// A group from elsewhere: a new identifier, its name kept ("Main Group" when it has none).
PlayerData foreignGroupRecord(PlayerData record) {
    record.identifier = randomIdentifier(7);
    record.name = record.name.value_or(std::string(PlayerGroup::defaultGroupName));
    return record;
}

} // namespace

// Only references are stored, so the model and host must outlive the controller.
PlayerListController::PlayerListController(PlayerListModel& model, PlayerListHost& host)
    : model_(model), host_(host) {}

// Null when the host has no document. Edits then pass no undo manager.
UndoManager* PlayerListController::undoManager() const {
    auto document = host_.sceneDocument();
    return document ? document->undoManager().get() : nullptr;
}

void PlayerListController::setActionName(const std::string& name) const {
    if (auto* undo = undoManager())
        undo->setActionName(name);
}

// A group's children follow in order. A player listed both on its own and through its selected
// group appears twice.
std::vector<std::shared_ptr<Player>> PlayerListController::playersOf(const PlayerItems& targets) {
    std::vector<std::shared_ptr<Player>> players;
    for (const auto& item : targets) {
        if (auto player = std::dynamic_pointer_cast<Player>(item))
            players.push_back(std::move(player));
        else
            for (const auto& child : item->children())
                players.push_back(child);
    }
    return players;
}

// --- Validation ---

CommandState PlayerListController::validate(PlayerListCommand command, const PlayerItems& targets) const {
    const auto players = playersOf(targets);
    const bool hasScene = model_.scene() != nullptr;
    switch (command) {
    case PlayerListCommand::addGroup:
    case PlayerListCommand::addPlayer:
    case PlayerListCommand::paste:
        return {.enabled = hasScene};
    case PlayerListCommand::remove:
    case PlayerListCommand::copy:
        return {.enabled = !targets.empty()};
    case PlayerListCommand::sortPlayers:
        // Enabled only when every target is a group. With no targets, 0 equals 0 and it is
        // enabled, matching sortPlayers sorting every group when targets are empty.
        return {.enabled = groupsOf(targets).size() == targets.size()};
    case PlayerListCommand::sortAllPlayers:
        return {};
    case PlayerListCommand::choosePlayerToAttach:
        return {.enabled = players.size() == 1};
    case PlayerListCommand::detachPlayer:
        return {.enabled = std::any_of(players.begin(), players.end(), [](const auto& player) {
                    return player->data().networkIdentifier.has_value();
                })};
    case PlayerListCommand::retryLoading:
        return {.enabled = std::any_of(players.begin(), players.end(), [](const auto& player) {
                    return player->loadFailureDescription().has_value();
                })};
    case PlayerListCommand::revealInPlayerManager: {
        // Only the title is set here. The singular form is used when exactly one player is
        // targeted and it has a server.
        const bool oneLinked = players.size() == 1 && players.front()->server().has_value();
        return {.title = oneLinked ? "Manage Player…" : "Manage Players…"};
    }
    }
    // Reached only for a value outside the listed commands.
    return {.enabled = false};
}

// --- Adding ---

std::shared_ptr<PlayerGroup> PlayerListController::addGroup() {
    // The suspension starts before the scene check, and its destructor also resumes reloads on the
    // early return.
    SuspendedReloads suspended(model_);
    setActionName("Add Group");
    auto scene = model_.scene();
    if (!scene)
        return nullptr;
    const auto index = scene->addGroup(std::nullopt, 0, true, undoManager());
    model_.groupInserted(int(index));
    return scene->groups()[index];
}

void PlayerListController::addPlayer(const std::shared_ptr<PlayerItem>& selected) {
    auto* picker = host_.networkPlayerPicker();
    auto scene = model_.scene();
    if (!picker || !scene)
        return;
    NetworkPlayerPicker::AddRequest request;
    // Gathers into the request every network identifier already held by a player in the scene.
    for (const auto& group : scene->groups())
        for (const auto& player : group->players())
            if (player->data().networkIdentifier)
                request.inUseNetworkIdentifiers.insert(*player->data().networkIdentifier);
    request.availableGroups = scene->groups();
    request.selectedGroup = std::dynamic_pointer_cast<PlayerGroup>(selected);
    // A selected player replaces the group with its own group. With neither, the first group is
    // used. selectedGroup stays null in a scene with no groups.
    if (auto player = std::dynamic_pointer_cast<Player>(selected))
        request.selectedGroup = player->group();
    if (!request.selectedGroup && !scene->groups().empty())
        request.selectedGroup = scene->groups().front();
    picker->chooseToAdd(
        request, [this](const std::shared_ptr<PlayerGroup>& group, const std::vector<GScreenData>& screens) {
            insertPickedPlayers(group, screens);
        });
}

void PlayerListController::insertPickedPlayers(std::shared_ptr<PlayerGroup> group,
                                               const std::vector<GScreenData>& screens) {
    auto scene = model_.scene();
    // An empty indexOfGroup means the group is no longer in this scene.
    if (!scene || (group && !scene->indexOfGroup(*group)))
        return; // the group went while the sheet was open
    // addGroup sets its own action name. The name is set again just below with the player count.
    if (!group)
        group = addGroup();
    setActionName(countedName(screens.size(), "Add Player", "Add Players"));
    SuspendedReloads suspended(model_);
    // Looked up after any new group is added. addGroup's suspension has already ended by this
    // point, and this one starts afresh.
    const int groupRow = int(*scene->indexOfGroup(*group));
    auto document = host_.sceneDocument();
    for (std::size_t screen = 0; screen < screens.size(); ++screen) {
        const auto index =
            scene->insertPlayer(PlayerData::fromScreenData(screens[screen]), group, false, undoManager());
        model_.playerInserted(groupRow, int(index));
        // Only the first inserted player is selected.
        if (screen == 0 && document)
            document->setSelectedPlayer(group->players()[index]);
    }
}

// --- Removing ---

void PlayerListController::remove(const PlayerItems& targets) {
    auto scene = model_.scene();
    if (targets.empty())
        return;
    SuspendedReloads suspended(model_);
    const auto groups = groupsOf(targets);
    const std::size_t groupCount = groups.size();
    const std::size_t playerCount = std::count_if(targets.begin(), targets.end(), [](const auto& item) {
        return dynamic_cast<const Player*>(item.get()) != nullptr;
    });
    // Without a scene, any target gives 0 >= 0 and shows the alert, so the scene is non-null past
    // this point. For example, with 2 groups, targeting both shows the alert, while targeting one
    // proceeds.
    if (groupCount >= (scene ? scene->groups().size() : 0)) {
        host_.presentAlert({Alert::Style::warning,
                            "Cannot remove last group",
                            "Scene document must contain at least one group.",
                            {"OK"}});
        return;
    }
    // For example, 1 group and 3 players give "Delete Group and Players". 2 players alone give
    // "Delete Players".
    std::string name = "Delete ";
    if (groupCount > 0)
        name += countedName(groupCount, "Group", "Groups") + (playerCount > 0 ? " and " : "");
    if (playerCount > 0)
        name += countedName(playerCount, "Player", "Players");
    setActionName(name);
    // Bottom rows first, so the rows above keep their places.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (auto player = std::dynamic_pointer_cast<Player>(*it)) {
            auto group = player->group();
            auto index = group ? group->indexOfPlayer(*player) : std::nullopt;
            auto groupRow = group ? scene->indexOfGroup(*group) : std::nullopt;
            // At the first player that can no longer be found, removal stops for the rows still to
            // come.
            if (!index || !groupRow)
                break;
            scene->removePlayer(*index, group, undoManager());
            model_.playerRemoved(int(*groupRow), int(*index));
        } else if (auto group = std::dynamic_pointer_cast<PlayerGroup>(*it)) {
            auto index = scene->indexOfGroup(*group);
            if (!index)
                break;
            scene->removeGroup(*index, undoManager());
            model_.groupRemoved(int(*index));
        }
    }
}

// --- Sorting ---

void PlayerListController::sortPlayers(const PlayerItems& targets) {
    auto scene = model_.scene();
    if (!scene)
        return;
    // Empty targets sort every group. Otherwise only the groups among the targets are sorted, and
    // any players among them are ignored.
    sortGroups(targets.empty() ? scene->groups() : groupsOf(targets));
}

void PlayerListController::sortAllPlayers() {
    if (auto scene = model_.scene())
        sortGroups(scene->groups());
}

void PlayerListController::sortGroups(const std::vector<std::shared_ptr<PlayerGroup>>& groups) {
    auto scene = model_.scene();
    // Captured before sorting. Only these groups' players are in the captured order. On undo,
    // other groups' players all compare equal and keep their order.
    registerOrderUndo(groups);
    // The C locale collates byte by byte and ignores the numeric mode, so names then use English rules.
    const QLocale locale =
        QLocale::system().language() == QLocale::C ? QLocale(QLocale::English) : QLocale::system();
    QCollator collator(locale);
    // Numeric mode orders "Screen 2" before "Screen 10". Case is ignored.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    {
        SuspendedReloads suspended(model_);
        for (const auto& group : groups) {
            auto players = group->players();
            std::stable_sort(players.begin(), players.end(), [&](const auto& a, const auto& b) {
                return collator.compare(QString::fromStdString(a->name()),
                                        QString::fromStdString(b->name())) < 0;
            });
            reorderPlayers(*scene, group, players);
            announceNewOrder(group);
        }
    }
    // The inner block ends the suspension first, so this single reload takes effect after all the
    // moves.
    model_.reload();
}

void PlayerListController::registerOrderUndo(const std::vector<std::shared_ptr<PlayerGroup>>& groups) {
    // Dereferences the scene without a check. Both callers of sortGroups check it first.
    if (auto* undo = undoManager())
        registerRestoreOrder(*model_.scene(), *undo, playerOrder(groups));
}

// --- Networked players ---

void PlayerListController::choosePlayerToAttach(const PlayerItems& targets) {
    auto* picker = host_.networkPlayerPicker();
    if (!picker)
        return;
    auto players = playersOf(targets);
    // Several screens may be picked only when more than one player is targeted. The players are
    // captured by value, so the shared pointers keep them alive until the callback runs.
    picker->chooseToAttach(players.size() > 1, [this, players](const std::vector<GScreenData>& screens) {
        if (coalescingDepth() == 0) {
            attachPlayers(players, screens);
            return;
        }
        coalesce(ObjectIdentity(&model_), [this, players, screens] { attachPlayers(players, screens); });
    });
}

void PlayerListController::attachPlayers(const std::vector<std::shared_ptr<Player>>& players,
                                         const std::vector<GScreenData>& screens) {
    // Pairs only as many as both lists hold. For example, 3 players and 2 screens give "Attach
    // Players" for the first two, and the third is left as it was.
    setActionName(countedName(std::min(players.size(), screens.size()), "Attach Player", "Attach Players"));
    for (std::size_t pair = 0; pair < std::min(players.size(), screens.size()); ++pair)
        players[pair]->attachToPlayer(screens[pair]);
}

void PlayerListController::detachPlayers(const PlayerItems& targets) {
    std::vector<std::shared_ptr<Player>> linked;
    // Duplicates are removed because playersOf can list a player twice. Players without a network
    // identifier are skipped.
    for (const auto& player : playersOf(targets))
        if (player->data().networkIdentifier &&
            std::find(linked.begin(), linked.end(), player) == linked.end())
            linked.push_back(player);
    if (linked.empty())
        return;
    setActionName(countedName(linked.size(), "Detach Player", "Detach Players"));
    for (const auto& player : linked) {
        // Called before the link and server are cleared.
        player->registerUndoNetworkLink();
        player->applyNetworkLink(std::nullopt, std::nullopt);
        player->setServer(std::nullopt);
    }
}

void PlayerListController::retryLoading(const PlayerItems& targets) {
    // Each target gets the command as it is. Groups are not expanded into their players, and no
    // undo name is set.
    for (const auto& item : targets)
        item->sendCommand("/continueLoading");
}

void PlayerListController::revealInPlayerManager(const PlayerItems& targets) {
    auto* manager = host_.playerManagerWindow();
    if (!manager)
        return;
    // Players without a server are skipped. reveal is called even when the list is empty.
    std::vector<Server> servers;
    for (const auto& player : playersOf(targets))
        if (player->server())
            servers.push_back(*player->server());
    manager->reveal(servers);
}

// --- Drag and drop ---

DropPlanner PlayerListController::planner() const {
    // For group rows: dropping on empty space at row -1 means the end; dropping onto a group means
    // before it; any deeper place means after group item[0]. For player rows: empty space means
    // the end of the last group; a group means that group at row 0 or later; a player means before
    // that player in its group. For example, with 3 groups, a group dropped on empty space lands
    // at 3.
    return DropPlanner(
        [this](const DropPayload& payload, const DropPlace& proposed) -> std::optional<DropPlace> {
            auto scene = model_.scene();
            if (!scene || scene->groups().empty())
                return std::nullopt;
            const int groupCount = int(scene->groups().size());
            const auto& item = proposed.parent;
            if (payload.kind == groupRows) {
                if (item.empty())
                    return DropPlace{{}, proposed.row == -1 ? groupCount : proposed.row};
                if (item.size() == 1 && proposed.row == -1)
                    return DropPlace{{}, item[0]};
                return DropPlace{{}, item[0] + 1};
            }
            if (item.empty()) {
                const int last = groupCount - 1;
                return DropPlace{{last}, int(scene->groups()[std::size_t(last)]->players().size())};
            }
            if (item.size() == 1)
                return DropPlace{{item[0]}, std::max(proposed.row, 0)};
            return DropPlace{{item[0]}, item[1]};
        });
}

DropPayload PlayerListController::dropPayload(const PlayerRowsPayload& rows, DragSource source) const {
    DropPayload payload;
    auto scene = model_.scene();
    if (!host_.sceneDocument() || !scene)
        return payload;
    // Group rows win over player rows when both are present. rowsHere is filled only for drags
    // from this list, as a path {group} or {group, player}. Rows no longer found are left out.
    if (!rows.groups.empty()) {
        payload.kind = groupRows;
        payload.count = int(rows.groups.size());
        if (source == DragSource::thisList)
            for (const auto& group : rows.groups)
                if (auto found = scene->group(group.data.id()))
                    payload.rowsHere.push_back({int(*scene->indexOfGroup(*found))});
    } else if (!rows.players.empty()) {
        payload.kind = playerRows;
        payload.count = int(rows.players.size());
        if (source == DragSource::thisList)
            for (const auto& record : rows.players)
                if (auto found = scene->player(record.id()))
                    if (auto group = found->group())
                        payload.rowsHere.push_back(
                            {int(*scene->indexOfGroup(*group)), int(*group->indexOfPlayer(*found))});
    }
    return payload;
}

bool PlayerListController::acceptDrop(const DropPlan& plan, PlayerRowsPayload rows, DragSource source) {
    if (plan.operation == DropOperation::none || !host_.sceneDocument() || !model_.scene())
        return false;
    // A place at the top level takes groups. A place inside a group takes players only when no
    // group rows are dragged. Anything else is refused.
    if (plan.place.parent.empty())
        return acceptGroups(plan.place.row, std::move(rows.groups), plan.operation, source);
    if (plan.place.parent.size() == 1 && rows.groups.empty())
        return acceptPlayers(plan.place.parent[0], plan.place.row, rows.players, plan.operation, source);
    return false;
}

bool PlayerListController::paste(PlayerRowsPayload rows, const std::shared_ptr<PlayerItem>& selected,
                                 DragSource source) {
    auto scene = model_.scene();
    if (!scene || scene->groups().empty())
        return false;
    auto player = std::dynamic_pointer_cast<Player>(selected);
    auto group = player ? player->group() : std::dynamic_pointer_cast<PlayerGroup>(selected);
    auto groupRow = group ? scene->indexOfGroup(*group) : std::nullopt;
    // For example, with a player of group 1 selected, pasted groups land at 2. With nothing
    // selected, they land at the end.
    if (!rows.groups.empty())
        return acceptGroups(groupRow ? int(*groupRow) + 1 : int(scene->groups().size()),
                            std::move(rows.groups), DropOperation::copy, source);
    // Without a usable selection, players go to the end of the last group.
    if (!groupRow) {
        groupRow = scene->groups().size() - 1;
        group = scene->groups().back();
    }
    // After the selected player, or at the end of the group.
    const int index = player ? int(*group->indexOfPlayer(*player)) + 1 : int(group->players().size());
    return acceptPlayers(int(*groupRow), index, rows.players, DropOperation::copy, source);
}

bool PlayerListController::acceptGroups(int index, std::vector<GroupPasteboardData> groups,
                                        DropOperation operation, DragSource source) {
    auto scene = model_.scene();
    auto document = host_.sceneDocument();
    if (groups.empty() || !scene || !document)
        return false;
    // The main thread copies no media for a drop: the groups land once the copies of their media
    // ended, in one step. The files of the groups that arrive from elsewhere, by group.
    std::vector<MediaImports::Sought> files;
    // Pairs each media name with its index in files, so the outcomes, read at that same index, map
    // back to their group.
    std::vector<std::vector<std::pair<std::string, std::size_t>>> fileOf(groups.size());
    // Only groups from elsewhere seek their media. A group already in this list keeps its own
    // media.
    for (std::size_t each = 0; each < groups.size(); ++each)
        if (!existingGroup(groups[each], source))
            for (auto& [media, sought] : groupMediaSought(groups[each])) {
                fileOf[each].emplace_back(media, files.size());
                files.push_back(std::move(sought));
            }
    auto container = document->mediaContainer();
    // Nothing to copy, or no container: the groups land at once, and the drop counts as done.
    if (files.empty() || !container) {
        landGroups(index, std::move(groups), operation, source);
        return true;
    }
    container->extension<MediaImports>().importSoughtFiles(
        std::move(files),
        [this, lifetime = std::weak_ptr<const bool>(lifetime_), aimed = std::weak_ptr<Scene>(scene), index,
         groups = std::move(groups), fileOf = std::move(fileOf), operation,
         source](std::vector<MediaImports::SoughtOutcome> outcomes) mutable {
            // A list that went, or shows another scene, takes nothing.
            if (lifetime.expired() || !aimed.lock() || model_.scene() != aimed.lock())
                return;
            // For each group, maps the original media name to its copied name. Empty outcomes are
            // skipped, and failures are logged and left unmapped before the group's media are
            // renamed.
            for (std::size_t each = 0; each < groups.size(); ++each) {
                std::map<std::string, std::string> copies;
                for (const auto& [media, file] : fileOf[each]) {
                    const auto& imported = outcomes[file].imported;
                    if (!imported)
                        continue;
                    if (const auto* copied = std::get_if<MediaName>(&*imported))
                        copies.emplace(media, copied->rawValue);
                    else
                        logPasteboardError("the media \"" + media +
                                           "\" of a dropped group could not be copied: " +
                                           std::get<MediaImports::Failure>(*imported).error.message());
                }
                renameGroupMedia(groups[each], copies);
            }
            landGroups(index, std::move(groups), operation, source);
        });
    // true means the drop is accepted even though the groups land later.
    return true;
}

std::shared_ptr<PlayerGroup> PlayerListController::existingGroup(const GroupPasteboardData& dragged,
                                                                 DragSource source) const {
    // Only this list's own rows are found here: a row of another document that shares an
    // identifier with one of this scene is still a new group.
    auto scene = model_.scene();
    return scene && source == DragSource::thisList ? scene->group(dragged.data.id()) : nullptr;
}

void PlayerListController::landGroups(int index, std::vector<GroupPasteboardData> groups,
                                      DropOperation operation, DragSource source) {
    auto scene = model_.scene();
    auto document = host_.sceneDocument();
    if (!scene || !document)
        return;
    // Clamped because the scene may have fewer groups by the time the copies end.
    index = std::min(index, int(scene->groups().size()));
    SuspendedReloads suspended(model_);
    const std::string moveName = countedName(groups.size(), "Move Group", "Move Groups");
    const std::string addName = countedName(groups.size(), "Add Group", "Add Groups");
    std::shared_ptr<PlayerGroup> added;
    for (auto& dragged : groups) {
        auto existing = existingGroup(dragged, source);
        // Moving a group from above the target shifts the target up by one. For example, with [A,
        // B, C, D], moving A to 3 uses 2, giving [B, C, A, D].
        if (existing && operation == DropOperation::move) {
            const int from = int(*scene->indexOfGroup(*existing));
            if (from < index)
                --index;
            setActionName(moveName);
            scene->moveGroup(std::size_t(from), std::size_t(index), undoManager());
            model_.groupMoved(from, index);
        } else {
            setActionName(addName);
            // A group from this list, copied, becomes a renamed duplicate without its players. A
            // group from elsewhere keeps its name and brings its players.
            const PlayerData record =
                existing ? duplicateGroupRecord(dragged.data) : foreignGroupRecord(dragged.data);
            scene->insertGroup(record, std::size_t(index), false, undoManager());
            // added ends as the last inserted group, which becomes the selection.
            added = scene->groups()[std::size_t(index)];
            // A group from elsewhere brings its players.
            if (!existing && dragged.players)
                for (const auto& player : *dragged.players)
                    scene->insertPlayer(player, added, false, undoManager());
            model_.groupInserted(index);
        }
        // The next dragged group lands just after this one, so the dragged order is kept.
        ++index;
    }
    if (added)
        document->setSelectedPlayer(added);
}

bool PlayerListController::acceptPlayers(int groupRow, int index, const std::vector<PlayerData>& players,
                                         DropOperation operation, DragSource source) {
    auto scene = model_.scene();
    // A group row outside the scene's groups is refused.
    if (players.empty() || !scene || groupRow < 0 || groupRow >= int(scene->groups().size()))
        return false;
    SuspendedReloads suspended(model_);
    auto target = scene->groups()[std::size_t(groupRow)];
    const std::string moveName = countedName(players.size(), "Move Player", "Move Players");
    const std::string addName = countedName(players.size(), "Add Player", "Add Players");
    bool handled = false;
    for (const auto& record : players) {
        // A copy, or any drop from elsewhere, inserts the record. The index insertPlayer returns
        // is the one reported to the model.
        if (operation == DropOperation::copy || source != DragSource::thisList) {
            setActionName(addName);
            const auto inserted =
                scene->insertPlayer(record, target, false, undoManager(), std::size_t(index));
            model_.playerInserted(groupRow, int(inserted));
        } else {
            auto player = scene->player(record.id());
            auto from = player ? player->group() : nullptr;
            if (!from)
                continue; // gone since the drag began; the next rows keep the place
            const int fromRow = int(*scene->indexOfGroup(*from));
            const int fromIndex = int(*from->indexOfPlayer(*player));
            // A move down within the same group shifts the target up by one. For example, [a, b,
            // c, d] with a moved to 3 uses 2, giving [b, c, a, d].
            if (from == target && fromIndex < index)
                --index;
            setActionName(moveName);
            scene->movePlayer(std::size_t(fromIndex), from, std::size_t(index), target, undoManager());
            model_.playerMoved(fromRow, fromIndex, groupRow, index);
        }
        handled = true;
        ++index;
    }
    // false when every dragged player had gone.
    return handled;
}

} // namespace tandrel
