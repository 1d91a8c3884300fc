// The edits of a scene's three lists: groups, each group's players, and cues. Each registers its
// inverse with the undo manager it is given (which registers the redo in turn) and announces the
// list change. Indexes and groups come from the lists; anything else stops the program.

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Precondition.h"
#include "model/foundation/UndoManager.h"

namespace tandrel {

namespace {

constexpr std::size_t playerIdentifierLength = 7;
// The key passed to updateGridPosition whenever a group's player list changes.
const std::string gridPositionKey = "player.gridPos";

// Announces a group's new player list and sends each player its new position.
void playerListDidChange(PlayerGroup& group) {
    // The group is the notification's object, so observers of a single group hear only that
    // group's list changes.
    NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, &group);
    group.updateGridPosition(false, true, gridPositionKey);
}

// Removes first and inserts second, so `to` counts positions in the list without the entry: in [a,
// b, c], moving 0 to 2 erases a to give [b, c], then inserts at 2 to give [b, c, a]. The reverse
// move, 2 to 0, restores [a, b, c], which is why the moves below undo themselves by swapping their
// indexes.
template <class T> void moveEntry(std::vector<T>& list, std::size_t from, std::size_t to) {
    TANDREL_PRECONDITION(from < list.size(), "move from outside the list");
    T entry = std::move(list[from]);
    list.erase(list.begin() + std::ptrdiff_t(from));
    TANDREL_PRECONDITION(to <= list.size(), "move to outside the list");
    list.insert(list.begin() + std::ptrdiff_t(to), std::move(entry));
}

} // namespace

std::size_t Scene::insertPlayer(PlayerData record, const std::shared_ptr<PlayerGroup>& group,
                                bool unlinkOthers, UndoManager* undoManager,
                                std::optional<std::size_t> index) {
    const auto groupIndex = indexOfGroup(*group);
    TANDREL_PRECONDITION(groupIndex.has_value(), "player added to a group outside the scene");
    // At most one other player holds a network identifier: the first holder is found in group
    // order and player order.
    if (record.networkIdentifier) {
        std::shared_ptr<Player> holder;
        for (const auto& candidate : groups_)
            for (const auto& player : candidate->players())
                if (!holder && player->data().networkIdentifier == record.networkIdentifier)
                    holder = player;
        // The holder registers its own undo before losing its link and its server, so undoing this
        // insertion also hands the link back.
        if (holder && unlinkOthers) {
            holder->registerUndoNetworkLink();
            holder->applyNetworkLink(std::nullopt, std::nullopt);
            holder->setServer(std::nullopt);
        } else if (holder) {
            record.networkIdentifier.reset();
        }
    }
    // An identifier that is missing, or already used by a player in the scene, is replaced. This
    // happens, for example, when a copied player is pasted next to its original.
    if (!record.identifier || player(*record.identifier))
        record.identifier = randomIdentifier(playerIdentifierLength);
    if (auto groupSlide = group->slideNumber()) {
        // A screen that joins mid-show starts where its group is, not on slide 1 nor on the slide
        // it was on elsewhere (a screen put back by undo, pasted or moved in).
        record.slideNumber = groupSlide;
        // An empty group track leaves the record's own track in place. The slide and the playing
        // state are always taken from the group.
        if (auto track = group->trackID(); !track.empty())
            record.trackID = std::move(track);
        record.playing = group->isPlaying();
    }

    // Needs the scene to be held by a shared_ptr, as Scene::make arranges; shared_from_this fails
    // otherwise.
    auto newPlayer = Player::make(shared_from_this(), std::move(record), group);
    // With no directory, or with a directory whose table lacks the identifier, the player is given
    // no server rather than keeping one.
    if (const auto& networkIdentifier = newPlayer->data().networkIdentifier) {
        std::optional<Server> server;
        if (auto directory = playerDirectory()) {
            const auto& table = directory->playersToServer();
            if (auto entry = table.find(*networkIdentifier); entry != table.end())
                server = entry->second;
        }
        newPlayer->setServer(std::move(server));
    }
    auto& players = group->mutablePlayers();
    // With no index the player goes at the end; the returned position is where it landed.
    const std::size_t position = index.value_or(players.size());
    TANDREL_PRECONDITION(position <= players.size(), "player inserted outside the list");
    players.insert(players.begin() + std::ptrdiff_t(position), newPlayer);
    playerListDidChange(*group);
    // The undo stores the group's index, not the group. An undo of a group removal makes a new
    // PlayerGroup object at that index, so a stored pointer could name a group that is no longer
    // in the list.
    registerUndo(undoManager, [groupIndex = *groupIndex, position](Scene& scene, UndoManager& manager) {
        TANDREL_PRECONDITION(groupIndex < scene.groups_.size(), "undo of a player insertion lost its group");
        scene.removePlayer(position, scene.groups_[groupIndex], &manager);
    });
    postPlayerListChange();
    return position;
}

std::size_t Scene::addGroup(std::optional<std::string> name, std::size_t index, bool append,
                            UndoManager* undoManager) {
    // An empty optional asks for the next default name; a given name, even an empty one, is used
    // as it is.
    return insertGroup(PlayerGroup::makeRecord(name ? std::move(name) : nextDefaultGroupName()), index,
                       append, undoManager);
}

std::string Scene::nextDefaultGroupName() const {
    // The loop always ends, because the names taken are finite. For example, with two groups named
    // "Group 3" and "Stage", the search starts at 3, finds it taken, and returns "Group 4".
    for (std::size_t number = groups_.size() + 1;; ++number) {
        std::string name = "Group " + std::to_string(number);
        bool taken = false;
        for (const auto& group : groups_)
            taken = taken || group->name() == name;
        if (!taken)
            return name;
    }
}

std::size_t Scene::insertGroup(const PlayerData& record, std::size_t index, bool append,
                               UndoManager* undoManager) {
    auto group = PlayerGroup::make(shared_from_this(), record);
    // With `append` set, the given index is ignored, so callers may pass any value.
    if (append)
        index = groups_.size();
    TANDREL_PRECONDITION(index <= groups_.size(), "group inserted outside the list");
    groups_.insert(groups_.begin() + std::ptrdiff_t(index), std::move(group));
    registerUndo(undoManager,
                 [index](Scene& scene, UndoManager& manager) { scene.removeGroup(index, &manager); });
    postPlayerListChange();
    return index;
}

std::shared_ptr<Cue> Scene::insertCue(const std::string& identifier, const std::string& name,
                                      std::size_t index, bool append, UndoManager* undoManager) {
    // The cue holds the scene weakly, so it keeps no scene alive.
    auto newCue = std::make_shared<Cue>(identifier, name, weak_from_this());
    if (append)
        index = cues_.size();
    TANDREL_PRECONDITION(index <= cues_.size(), "cue inserted outside the list");
    cues_.insert(cues_.begin() + std::ptrdiff_t(index), newCue);
    registerUndo(undoManager,
                 [index](Scene& scene, UndoManager& manager) { scene.removeCueAt(index, &manager); });
    postCueListChange();
    return newCue;
}

void Scene::removeCue(const std::string& identifier, UndoManager* undoManager) {
    auto index = indexOfCue(identifier);
    // An unknown identifier, or a cue some composition still marks, leaves the list alone and
    // registers no undo.
    if (index && !marksCue(identifier))
        removeCueAt(*index, undoManager);
}

// The undo puts the player back where it was, with its network link: a player that took the
// link in between gives it back.
void Scene::removePlayer(std::size_t index, const std::shared_ptr<PlayerGroup>& group,
                         UndoManager* undoManager) {
    const auto groupIndex = indexOfGroup(*group);
    TANDREL_PRECONDITION(groupIndex.has_value(), "player removed from a group outside the scene");
    auto& players = group->mutablePlayers();
    TANDREL_PRECONDITION(index < players.size(), "player removed from outside the list");
    // The record is copied before the erase releases the player. The undo rebuilds the player from
    // this copy through insertPlayer, which may renew its identifier and its slide.
    PlayerData record = players[index]->data();
    players.erase(players.begin() + std::ptrdiff_t(index));
    playerListDidChange(*group);
    registerUndo(undoManager, [groupIndex = *groupIndex, index, record](Scene& scene, UndoManager& manager) {
        TANDREL_PRECONDITION(groupIndex < scene.groups_.size(), "undo of a player removal lost its group");
        scene.insertPlayer(record, scene.groups_[groupIndex], true, &manager, index);
    });
    postPlayerListChange();
}

void Scene::removeGroup(std::size_t index, UndoManager* undoManager) {
    TANDREL_PRECONDITION(index < groups_.size(), "group removed from outside the list");
    auto group = groups_[index];
    // Players are removed last first, so the indexes still to be removed stay valid. Each removal
    // registers its own undo, which finds the group by its index.
    for (std::size_t count = group->players().size(); count > 0; --count)
        removePlayer(count - 1, group, undoManager);
    const auto composition = group->composition();
    // The marked cues are gathered before the group leaves the list, because afterwards its
    // composition is no longer reached through the scene.
    std::vector<std::string> markedCues;
    for (const auto& [identifier, item] : composition->items())
        if (dynamic_cast<const CueMark*>(item.get()))
            markedCues.push_back(identifier);
    // The record keeps the composition as it is now, whatever a deferred refresh has not stored yet.
    PlayerData record = group->data();
    record.compstate = composition->state();
    groups_.erase(groups_.begin() + std::ptrdiff_t(index));
    // The undo passes the captured record, including its composition state, to insertGroup at the
    // same index, which builds a new group from it.
    registerUndo(undoManager, [index, record = std::move(record)](Scene& scene, UndoManager& manager) {
        scene.insertGroup(record, index, false, &manager);
    });
    // Undo and redo bring cues back and take them away through their own actions.
    if (!undoManager || (!undoManager->isUndoing() && !undoManager->isRedoing()))
        for (const auto& identifier : markedCues)
            if (auto cueIndex = indexOfCue(identifier); cueIndex && !marksCue(identifier))
                removeCueAt(*cueIndex, undoManager);
    postPlayerListChange();
}

void Scene::removeCueAt(std::size_t index, UndoManager* undoManager) {
    TANDREL_PRECONDITION(index < cues_.size(), "cue removed from outside the list");
    // The shared pointer keeps the cue alive until its identifier and name are copied into the
    // undo.
    auto removed = cues_[index];
    cues_.erase(cues_.begin() + std::ptrdiff_t(index));
    registerUndo(undoManager, [index, identifier = removed->identifier(),
                               name = removed->name()](Scene& scene, UndoManager& manager) {
        scene.insertCue(identifier, name, index, false, &manager);
    });
    // Runs after the erase, so the marks are reconciled against the shortened cue list.
    reconcileCueMarks(undoManager);
    postCueListChange();
}

void Scene::movePlayer(std::size_t from, const std::shared_ptr<PlayerGroup>& fromGroup, std::size_t to,
                       const std::shared_ptr<PlayerGroup>& toGroup, UndoManager* undoManager) {
    const auto fromIndex = indexOfGroup(*fromGroup);
    const auto toIndex = indexOfGroup(*toGroup);
    TANDREL_PRECONDITION(fromIndex && toIndex, "player moved between groups outside the scene");
    // When both groups are the same, `to` counts positions after the removal, as in moveEntry.
    auto& source = fromGroup->mutablePlayers();
    TANDREL_PRECONDITION(from < source.size(), "player moved from outside the list");
    auto moved = source[from];
    source.erase(source.begin() + std::ptrdiff_t(from));
    // Each group announces its own list, once after the removal and once after the insertion.
    playerListDidChange(*fromGroup);
    auto& destination = toGroup->mutablePlayers();
    TANDREL_PRECONDITION(to <= destination.size(), "player moved to outside the list");
    destination.insert(destination.begin() + std::ptrdiff_t(to), moved);
    playerListDidChange(*toGroup);
    // The player's group is switched only after it sits in the destination list.
    moved->setGroup(toGroup);
    registerUndo(undoManager,
                 [from, to, fromIndex = *fromIndex, toIndex = *toIndex](Scene& scene, UndoManager& manager) {
                     TANDREL_PRECONDITION(fromIndex < scene.groups_.size() && toIndex < scene.groups_.size(),
                                          "undo of a player move lost its group");
                     // The redo comes from this same call, which registers the opposite move
                     // again.
                     scene.movePlayer(to, scene.groups_[toIndex], from, scene.groups_[fromIndex], &manager);
                 });
    postPlayerListChange();
}

void Scene::moveGroup(std::size_t from, std::size_t to, UndoManager* undoManager) {
    // An equal move changes nothing and registers no undo. moveCue has no such check, so it
    // registers and posts even when the indexes are equal.
    if (from == to)
        return;
    moveEntry(groups_, from, to);
    registerUndo(undoManager,
                 [from, to](Scene& scene, UndoManager& manager) { scene.moveGroup(to, from, &manager); });
    postPlayerListChange();
}

void Scene::moveCue(std::size_t from, std::size_t to, UndoManager* undoManager) {
    moveEntry(cues_, from, to);
    registerUndo(undoManager,
                 [from, to](Scene& scene, UndoManager& manager) { scene.moveCue(to, from, &manager); });
    postCueListChange();
}

} // namespace tandrel
