// A player's link to a networked screen and what it takes from the screen's reports.

#include "model/Player.h"

#include "model/PeerText.h"
#include "model/PlayerDirectory.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tandrel {

namespace {

// A stamp within this of the pending one confirms it (both are milliseconds as doubles).
constexpr double stampTolerance = 0.00001;

template <class T> std::optional<std::vector<T>> cappedList(const std::optional<std::vector<T>>& list) {
    if (!list || list->size() <= maximumPeerTextCount)
        return list;
    return std::vector<T>(list->begin(), list->begin() + maximumPeerTextCount);
}

// The shortest decimal text that reads back as the same double.
std::string shortestText(double value) {
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

bool takesCompositionStates(const PlayerData& record) {
    return (record.capabilities.value_or(0) & Player::takesCompositionStateCapability) != 0;
}

} // namespace

std::shared_ptr<Player> Player::make(const std::shared_ptr<Scene>& scene, PlayerData data,
                                     const std::shared_ptr<PlayerGroup>& group) {
    return std::make_shared<Player>(Private{}, scene, std::move(data), group);
}

Player::Player(Private, std::weak_ptr<Scene> scene, PlayerData data, std::weak_ptr<PlayerGroup> group)
    : PlayerItem(std::move(scene), std::move(data)), group_(std::move(group)) {}

std::shared_ptr<Player> Player::self() {
    return std::static_pointer_cast<Player>(shared_from_this());
}

std::shared_ptr<PlayerItem> Player::parent() const {
    return group_.lock();
}

std::shared_ptr<Composition> Player::composition() const {
    auto owner = group();
    return owner ? owner->composition() : nullptr;
}

std::optional<std::string> Player::loadFailureMessage() const {
    if (loadFailures_.empty())
        return std::nullopt;
    std::string message = name() + " failed to load: ";
    for (const auto& failure : loadFailures_)
        message += "\n  " + failure;
    return message;
}

void Player::updatePlayers(bool skipPrepare, bool needsAck, const std::string& key, StateWriter writer) {
    PlayerItem::updatePlayers(skipPrepare, needsAck, key, writer);
    requestPush(skipPrepare, needsAck, key);
}

void Player::broadcastStateChange(const std::string& key, StateWriter writer) {
    wantsBroadcast_ = true;
    updatePlayers(true, true, key, writer);
}

void Player::dataDidSet(const PlayerData& previous) {
    PlayerItem::dataDidSet(previous);
    if (data() == previous)
        return;
    if (auto owner = group())
        owner->scheduleDataRefresh();
}

void Player::postStateChangeWithGroup() {
    postStateChange();
    if (auto owner = group())
        NotificationCenter::defaultCenter().post(stateDidChangeNotification, owner.get());
}

// --- Group ---

void Player::setGroup(const std::shared_ptr<PlayerGroup>& newGroup) {
    auto previous = group_.lock();
    group_ = newGroup;
    if (previous == newGroup)
        return;
    NotificationCenter::defaultCenter().post(groupDidChangeNotification, this);
    if (auto owner = scene()) {
        auto me = self();
        owner->pushPlayerUpdates({&me, 1});
    }
    updateComposition(false, "screen.group.didSet(group composition)");
}

// --- Link ---

void Player::applyNetworkLink(std::optional<std::string> networkIdentifier,
                              std::optional<std::string> remoteIdentifier) {
    modifyData([&](PlayerData& record) { record.networkIdentifier = std::move(networkIdentifier); });
    modifyData([&](PlayerData& record) { record.remoteIdentifier = std::move(remoteIdentifier); });
    setServer(std::nullopt);
    if (auto owner = scene())
        owner->updatePlayersFromNetwork();
}

// Link changes are redoable: the restore registers the restore of the link it replaces.
void Player::registerUndoNetworkLink() {
    auto undoManager = documentUndoManager();
    auto owner = scene();
    if (!undoManager || !owner)
        return;
    undoManager->registerUndo(owner.get(), [scene = std::weak_ptr<Scene>(owner), identifier = identifier(),
                                            link = networkLink()](UndoManager&) {
        auto owner = scene.lock();
        auto player = owner ? owner->player(identifier) : nullptr;
        if (!player)
            return;
        player->registerUndoNetworkLink();
        player->applyNetworkLink(link.first, link.second);
    });
}

void Player::attachToPlayer(const GScreenData& screen) {
    if (auto owner = scene())
        for (const auto& group : std::vector(owner->groups()))
            for (const auto& player : std::vector(group->players()))
                if (player->data().networkIdentifier == screen.networkIdentifier) {
                    player->registerUndoNetworkLink();
                    player->applyNetworkLink(std::nullopt, std::nullopt);
                    player->setServer(std::nullopt);
                }
    registerUndoNetworkLink();
    applyNetworkLink(screen.networkIdentifier, screen.remoteIdentifier);
    skipNextEphemeralStateUpdate_ = false;
    setBatteryState(std::nullopt);
    setThermalState(std::nullopt);
    setIsLoading(false);
    setLoadFailures({});
    resentForRealm_.reset();
    lastStaleRepush_.reset();
    applyScreenData(screen);
    if (auto owner = scene())
        owner->updatePlayersFromNetwork();
    updateComposition(false, "attachToPlayer");
}

void Player::setServer(std::optional<Server> server) {
    if (server == server_)
        return;
    server_ = std::move(server);
    if (server_)
        if (auto owner = scene())
            if (auto directory = owner->playerDirectory())
                directory->playerDidLink(*server_);
    postStateChangeWithGroup();
    if (server_)
        updateComposition(false, "screen.server.didSet");
    setIsLoading(false);
    setLoadFailures({});
    setBatteryState(std::nullopt);
    setThermalState(std::nullopt);
    resentForRealm_.reset();
}

void Player::setIsLoading(bool loading) {
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    postStateChangeWithGroup();
}

void Player::setLoadFailures(std::vector<std::string> failures) {
    if (failures == loadFailures_)
        return;
    loadFailures_ = std::move(failures);
    postStateChangeWithGroup();
}

void Player::setBatteryState(std::optional<GBatteryState> battery) {
    if (battery == batteryState_)
        return;
    batteryState_ = battery;
    postStateChange();
}

void Player::setThermalState(std::optional<std::int64_t> thermal) {
    if (thermal == thermalState_)
        return;
    thermalState_ = thermal;
    postStateChange();
}

// --- Reports ---

void Player::applyEphemeralState(const GScreenData& screen) {
    const GScreenInfo& info = screen.info;
    const std::int64_t realm = processSequenceRealm();
    // A stamp of our realm ahead of our clock is none we made: a stranger took our realm.
    const bool forgedStamp =
        info.seqrealm == realm && info.seqclock && *info.seqclock > sequenceClockNow() + stampTolerance;
    if (info.seqrealm && (*info.seqrealm != realm || forgedStamp)) {
        const bool formChanged = takeReportedCapabilities(info);
        // The screen last applied another controller's state: it gets our whole composition
        // again, at once for a realm not seen before, and with growing pauses while it keeps
        // reporting that realm (the resends were lost, as to a restarted screen).
        const double now = sequenceClockNow();
        const bool newRealm = resentForRealm_ != info.seqrealm;
        if (newRealm || now - lastRealmResend_ >= realmResendDelay_) {
            realmResendDelay_ = newRealm ? foreignRealmResendDelay
                                         : std::min(realmResendDelay_ * 2, foreignRealmMaximumResendDelay);
            resentForRealm_ = info.seqrealm;
            lastRealmResend_ = now;
            updateComposition(false, "applyEphemeralState realm change for " + identifier() +
                                         " (incomming: " + std::to_string(*info.seqrealm) + ")");
        } else if (formChanged && server_) {
            updateComposition(false, "capabilities changed");
        }
    } else {
        if (info.seqrealm)
            resentForRealm_.reset();
        if (checkSequenceClock(info.seqclock, info.seqrealm)) {
            applyScreenData(screen);
            setIsLoading(info.isLoading.value_or(false));
            setLoadFailures(cappedPeerTexts(info.loadFailures).value_or(std::vector<std::string>{}));
        }
    }
    setBatteryState(info.battery);
    setThermalState(info.temp);
}

void Player::applyScreenData(const GScreenData& screen) {
    const GScreenInfo& info = screen.info;
    if (info.refreshRate != measuredRefreshRate_) {
        measuredRefreshRate_ = info.refreshRate;
        NotificationCenter::defaultCenter().post(screenMeasurementsDidChangeNotification, this);
    }
    PlayerData record = data();
    record.content = info.content.value_or(ContentMode::transparent);
    record.measuredScreenSize = cappedList(info.size);
    record.availableModes = cappedList(info.availableModes);
    record.availableVInputs = cappedPeerTexts(info.vinputs);
    record.profile = info.profile ? cappedPeerText(std::string_view(*info.profile))
                                  : std::string(assumedProfileText(info.playing.has_value()));
    record.version = cappedPeerText(info.version);
    record.build = cappedPeerText(info.build);
    record.renderStack = cappedPeerText(info.renderStack);
    record.capabilities = info.capabilities ? *info.capabilities : assumedCapabilities(*record.profile);
    // A screen first pushed before it told what it takes (linked from a document that does not
    // know it yet) gets the whole composition again, in the form it takes.
    const bool formChanged = takesCompositionStates(record) != takesCompositionStates(data());
    if (record != data())
        takeReportedData(std::move(record));
    if (formChanged && server_)
        updateComposition(false, "capabilities changed");
}

bool Player::takeReportedCapabilities(const GScreenInfo& info) {
    if (!info.capabilities || info.capabilities == data().capabilities)
        return false;
    PlayerData record = data();
    record.capabilities = info.capabilities;
    const bool formChanged = takesCompositionStates(record) != takesCompositionStates(data());
    takeReportedData(std::move(record));
    return formChanged;
}

bool Player::checkSequenceClock(std::optional<double> seqclock, std::optional<std::int64_t> seqrealm) {
    const std::optional<double> pending = nextPlayerState().seqclock;
    if (!seqclock && skipNextEphemeralStateUpdate_) {
        skipNextEphemeralStateUpdate_ = false;
        return false;
    }
    // A screen that names our realm without a stamp last took one of our broadcasts, which carry
    // none: it has not applied the stamped push, whose changes would be lost if it counted.
    const bool unstampedOfOurs = !seqclock && seqrealm == processSequenceRealm();
    const bool mismatch = seqclock && pending && std::abs(*seqclock - *pending) > stampTolerance;
    if (pending && (mismatch || unstampedOfOurs)) {
        repushIfStale(seqclock, *pending);
        return false;
    }
    nextPlayerState() = GScreenState::fresh();
    pushTimer_.cancel();
    if (seqclock)
        lastReceivedSeqClock_ = *seqclock;
    return true;
}

void Player::repushIfStale(std::optional<double> seqclock, double pending) {
    // Once the report is older than a push in flight, push again: at once for a stamp not seen
    // before, and at a bounded rate while the screen keeps reporting the same old state (the push
    // and its one retry were both lost). A report without stamp, or with the stamp of an earlier
    // send of the pending push or the stamps a posted send had ahead of it (the later one may be on
    // its way), is dated by the pending push.
    const double now = sequenceClockNow();
    const bool earlierSend =
        seqclock && *seqclock >= firstStamp_ - heraldLead - stampTolerance && *seqclock < pending;
    const std::optional<double> reported = earlierSend ? std::nullopt : seqclock;
    const bool newStamp = reported && *reported != lastReceivedSeqClock_;
    const bool repushDue = newStamp || !lastStaleRepush_ || now - *lastStaleRepush_ >= staleRepushInterval;
    if (reported.value_or(pending) + staleReportAge < now && repushDue) {
        lastStaleRepush_ = now;
        requestPush(false, false,
                    "old seqclock: " + (seqclock ? shortestText(*seqclock) : std::string("none")) +
                        " == " + shortestText(pending));
        pushTimer_.cancel();
    }
    if (seqclock)
        lastReceivedSeqClock_ = *seqclock;
}

} // namespace tandrel
