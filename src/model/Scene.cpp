/*
 * Holds a document's player groups and cues and answers lookups over them by linear search.
 * setCues and setGroups install lists, link players into their groups, reconcile cue marks and
 * post list-change notifications. Player pushes go to the player directory unless suspended: a
 * counter nests suspensions, and the last resume sends every postponed player in one batch.
 * performSceneChange wraps work in that suspension plus the state-change and coalescing brackets.
 * One scene is current at a time, held weakly, and only it reaches the shared media server.
 */
#include "model/Scene.h"

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/MediaServerInfo.h"
#include "model/Player.h"
#include "model/PlayerDirectory.h"
#include "model/PlayerGroup.h"
#include "model/SceneDocumentLink.h"
#include "model/Slide.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Precondition.h"
#include "model/foundation/StateChange.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <utility>

namespace tandrel {

namespace {

// Held weakly, so being current does not keep a scene alive, and current() returns null once it is
// destroyed.
std::weak_ptr<Scene>& currentScene() {
    // Never destroyed, as the media server's: read by what a program ends when exit() ends it.
    static auto& scene = *new std::weak_ptr<Scene>;
    return scene;
}

// "x3" -> 3: the text after its first character, as a base-10 integer with an optional sign.
std::optional<long long> positionAfterFirstCharacter(std::string_view text) {
    // The first character may take several bytes.
    std::size_t first = 1;
    // Skips UTF-8 continuation bytes (10xxxxxx) after the lead byte, so a multibyte first
    // character is skipped whole. In "é3" the number starts at byte 2.
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80)
        ++first;
    std::string_view number = text.substr(std::min(first, text.size()));
    if (number.empty())
        return std::nullopt;
    bool negative = false;
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    // A lone sign, or a second sign as in "+-3", yields nothing.
    if (number.empty() || number.front() == '-' || number.front() == '+')
        return std::nullopt;
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // All the rest must be digits. Values above the largest long long are rejected, so the
    // negation cannot overflow; this also rules out the smallest long long.
    if (error != std::errc() || end != number.data() + number.size() ||
        value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        return std::nullopt;
    return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

} // namespace

std::shared_ptr<Scene> Scene::make(std::shared_ptr<MediaResolver> mediaContainer) {
    auto scene = std::make_shared<Scene>(Private{}, std::move(mediaContainer));
    // A scene starts with one default group; setGroups keeps that rule for installed lists.
    scene->groups_.push_back(scene->makeDefaultGroup());
    return scene;
}

Scene::Scene(Private, std::shared_ptr<MediaResolver> mediaContainer)
    : mediaContainer_(std::move(mediaContainer)) {}

Scene::~Scene() = default;

std::shared_ptr<PlayerGroup> Scene::makeDefaultGroup() {
    return PlayerGroup::make(shared_from_this(), PlayerGroup::makeRecord(std::nullopt));
}

std::set<std::string> Scene::mediaFileNames() const {
    std::set<std::string> names;
    for (const auto& group : groups_)
        names.merge(group->composition()->mediaFileNames());
    return names;
}

// --- Lookups ---

std::optional<std::size_t> Scene::indexOfGroup(const PlayerGroup& group) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].get() == &group)
            return i;
    return std::nullopt;
}

std::shared_ptr<Player> Scene::player(std::string_view identifier) const {
    for (const auto& group : groups_)
        for (const auto& player : group->players())
            if (player->identifier() == identifier)
                return player;
    return nullptr;
}

std::shared_ptr<PlayerGroup> Scene::group(std::string_view identifier) const {
    for (const auto& group : groups_)
        if (group->identifier() == identifier)
            return group;
    return nullptr;
}

std::shared_ptr<Cue> Scene::cue(std::string_view identifier) const {
    auto index = indexOfCue(identifier);
    return index ? cues_[*index] : nullptr;
}

std::optional<std::size_t> Scene::indexOfCue(std::string_view identifier) const {
    for (std::size_t i = 0; i < cues_.size(); ++i)
        if (cues_[i]->identifier() == identifier)
            return i;
    return std::nullopt;
}

bool Scene::marksCue(const std::string& identifier) const {
    for (const auto& group : groups_)
        if (group->composition()->cueMark(identifier))
            return true;
    return false;
}

// --- Installing a document's lists ---

void Scene::setCues(std::vector<std::shared_ptr<Cue>> cues) {
    cues_ = std::move(cues);
    reconcileCueMarks(nullptr);
    postCueListChange();
}

void Scene::setGroups(const std::vector<std::shared_ptr<Player>>& players,
                      std::vector<std::shared_ptr<PlayerGroup>> groups) {
    if (groups.empty())
        groups.push_back(makeDefaultGroup());
    std::set<std::string> networkIdentifiers;
    // Each player is appended to the group it names, and players naming no group are left out.
    // When a later player shares a network identifier with an earlier one, the first keeps the
    // link and the later one is unlinked.
    for (const auto& player : players) {
        auto group = player->group();
        if (!group)
            continue;
        group->mutablePlayers().push_back(player);
        NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, group.get());
        group->updateGridPosition(false, true, "player.gridPos");
        const auto& networkIdentifier = player->data().networkIdentifier;
        if (networkIdentifier && !networkIdentifiers.insert(*networkIdentifier).second)
            unlinkDuplicate(*player);
    }
    // The groups are installed only after every player is in its group, so the network update and
    // cue reconciliation see complete groups.
    groups_ = std::move(groups);
    updatePlayersFromNetwork();
    reconcileCueMarks(nullptr);
    postPlayerListChange();
}

// --- Cues ---

std::shared_ptr<Cue> Scene::cueForIdentifier(std::string_view text) const {
    // An exact identifier wins. Otherwise text such as "x3" names the third cue by position.
    if (auto found = cue(text))
        return found;
    const auto index = cueIndexNamedByPosition(text, cues_.size());
    return index ? cues_.at(*index) : nullptr;
}

std::optional<std::size_t> cueIndexNamedByPosition(std::string_view text, std::size_t count) {
    auto position = positionAfterFirstCharacter(text);
    // Positions count from 1: "x0", negative numbers and positions past `count` give nothing, and
    // "x1" gives index 0.
    if (!position || *position < 1 || static_cast<unsigned long long>(*position) > count)
        return std::nullopt;
    return std::size_t(*position - 1);
}

void Scene::goToCue(const Cue& cue) {
    // Walks a copy of groups_, so setSlide runs against a fixed list.
    for (const auto& group : std::vector(groups_)) {
        const auto composition = group->composition();
        const auto& items = composition->items();
        // The cue's entry must be a CueMark. The first Slide after it in the items' order is the
        // target, and a group with no slide after the mark is skipped.
        auto item = items.find(cue.identifier());
        if (item == items.end() || !dynamic_cast<const CueMark*>(item->second.get()))
            continue;
        std::shared_ptr<Slide> slide;
        for (++item; item != items.end() && !slide; ++item)
            slide = std::dynamic_pointer_cast<Slide>(item->second);
        if (!slide)
            continue;
        auto index = composition->indexOfSlide(*slide);
        // Slide numbers count from 1, so index 0 becomes slide 1. A slide the composition cannot
        // index sends nullopt, and seek is 0.
        group->setSlide(index ? std::optional<std::int64_t>(*index + 1) : std::nullopt, 0.0);
    }
    // Handed players are sent at once rather than waiting for the pace of ordinary pushes.
    if (auto directory = playerDirectory())
        directory->sendHandedPlayersNow();
    NotificationCenter::defaultCenter().post(cueDidGoNotification, this);
}

// --- Application services ---

std::shared_ptr<Scene> Scene::current() {
    return currentScene().lock();
}

void Scene::setCurrent(const std::shared_ptr<Scene>& scene) {
    currentScene() = scene;
}

std::shared_ptr<MediaServerInfo> Scene::mediaServer() const {
    // Only the current scene gets the media server; any other scene gets null, so
    // attachMediaServer does nothing for it.
    if (current().get() != this)
        return nullptr;
    return sharedMediaServer();
}

void Scene::attachMediaServer() {
    if (auto server = mediaServer())
        server->setMediaContainer(mediaContainer_);
}

void Scene::setPlayerDirectory(const std::shared_ptr<PlayerDirectory>& directory) {
    playerDirectory_ = directory;
    if (directory) {
        std::weak_ptr<Scene> weak = weak_from_this();
        // The observer holds the scene weakly, so the directory's notification does not keep the
        // scene alive. Replacing the observer ends the old observation.
        playerDirectoryObserver_ = ScopedObserver(std::string(PlayerDirectory::serversDidChangeNotification),
                                                  directory.get(), [weak](const Notification&) {
                                                      if (auto scene = weak.lock())
                                                          scene->updatePlayersFromNetwork();
                                                  });
    } else {
        playerDirectoryObserver_ = ScopedObserver();
    }
    updatePlayersFromNetwork();
}

// --- Pushes ---

void Scene::pushPlayerUpdates(std::span<const std::shared_ptr<Player>> players) {
    // While suspended, only identifiers are kept, in a set, so a player pushed several times goes
    // once, and a player removed meanwhile is dropped at resume.
    if (suspendedPlayerUpdates_ > 0) {
        for (const auto& player : players)
            postponedPlayerUpdates_.insert(player->identifier());
        return;
    }
    if (players.empty())
        return;
    for (const auto& player : players)
        player->setSkipNextEphemeralStateUpdate(true);
    if (auto directory = playerDirectory())
        directory->updateGammaRateLimited(players);
}

void Scene::suspendPlayerUpdates() {
    TANDREL_PRECONDITION(suspendedPlayerUpdates_ < std::numeric_limits<unsigned>::max(),
                         "player update suspension overflow");
    ++suspendedPlayerUpdates_;
}

void Scene::resumePlayerUpdates() {
    TANDREL_PRECONDITION(suspendedPlayerUpdates_ > 0, "resumePlayerUpdates without suspendPlayerUpdates");
    // Only the outermost resume sends: two suspends need two resumes before anything goes out.
    if (--suspendedPlayerUpdates_ > 0 || postponedPlayerUpdates_.empty())
        return;
    // One walk of the scene, however many players were held back.
    std::unordered_map<std::string_view, std::shared_ptr<Player>> players;
    for (const auto& group : groups_)
        for (const auto& player : group->players())
            players.try_emplace(player->identifier(), player);
    std::vector<std::shared_ptr<Player>> postponed;
    for (const auto& identifier : postponedPlayerUpdates_)
        if (auto found = players.find(identifier); found != players.end())
            postponed.push_back(found->second);
    postponedPlayerUpdates_.clear();
    // The counter is already zero here, so this push goes straight to the directory.
    pushPlayerUpdates(postponed);
}

// --- EnclosingScene ---

std::shared_ptr<UndoManager> Scene::documentUndoManager() const {
    auto owner = document();
    return owner ? owner->undoManager() : nullptr;
}

std::string Scene::documentDisplayName() const {
    auto owner = document();
    return owner ? owner->displayName() : std::string();
}

std::optional<std::string> Scene::cueName(const std::string& identifier) const {
    auto found = cue(identifier);
    return found ? std::optional(found->name()) : std::nullopt;
}

void Scene::renameCue(const std::string& identifier, const std::string& name, UndoManager* undoManager) {
    if (auto found = cue(identifier))
        found->setName(name, undoManager);
}

std::shared_ptr<Composition> Scene::groupComposition(const std::string& groupIdentifier) const {
    auto found = group(groupIdentifier);
    return found ? found->composition() : nullptr;
}

// --- Notifications and undo ---

void Scene::postDataChange(DataChange change) {
    // The previous change is restored after posting, so a nested post from an observer sees its
    // own change, and the outer change is back once it returns.
    const DataChange outer = std::exchange(postedDataChange_, change);
    NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
    postedDataChange_ = outer;
}

void Scene::countEdit() {
    if (auto link = document())
        link->countEdit();
}

void Scene::cueNameDidChange(const Cue& cue) {
    for (const auto& group : std::vector(groups_))
        if (auto mark = group->composition()->cueMark(cue.identifier()); mark && mark->name() != cue.name())
            mark->takeCueName(cue.name());
}

void Scene::postPlayerListChange() {
    NotificationCenter::defaultCenter().post(playerListDidChangeNotification, this);
}

void Scene::postCueListChange() {
    NotificationCenter::defaultCenter().post(cueListDidChangeNotification, this);
}

void Scene::reconcileCueMarks(UndoManager* undoManager) {
    for (const auto& group : std::vector(groups_))
        group->composition()->reconcileCueMarks(undoManager);
}

void Scene::registerUndo(UndoManager* undoManager, std::function<void(Scene&, UndoManager&)> action) {
    // With no undo manager nothing is registered, and the action runs only if the scene still
    // exists then.
    if (!undoManager)
        return;
    undoManager->registerUndo(this,
                              [scene = weak_from_this(), action = std::move(action)](UndoManager& manager) {
                                  if (auto owner = scene.lock())
                                      action(*owner, manager);
                              });
}

// --- The scene change ---

void performSceneChange(Composition& composition, const std::function<void()>& work) {
    // An enclosing scene that is not a Scene gets only the state-change and coalescing brackets.
    auto scene = std::dynamic_pointer_cast<Scene>(composition.enclosingScene());
    if (scene)
        scene->suspendPlayerUpdates();
    StateChange::beginChanges();
    beginCoalescing();
    // Suspension is outermost, so pushes made while coalescing and the state changes end are still
    // postponed and go out in one batch at resume.
    work();
    endCoalescing();
    StateChange::endChanges();
    if (scene)
        scene->resumePlayerUpdates();
}

} // namespace tandrel
