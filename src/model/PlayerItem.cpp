/*
 * Implements the behaviour shared by groups and players: identity, writes to the record, and how
 * each write is classed for the scene. It also sends state writers and pushes down the tree, runs
 * playback commands and sums up status. A command handles the players first, on a copy of the
 * list. It then writes the item's own record and next screen state, broadcasts, and finally steers
 * the preview. Every record write passes through setData or modifyData into dataDidSet. The
 * takingScreensData_ and writingCountedEdit_ flags set around a write decide which kind of change
 * the scene is told. Playing, track and slide come from the players when there are any; the record
 * is only a fallback.
 */
#include "model/PlayerItem.h"

#include "model/Player.h"
#include "model/PreviewPlayback.h"
#include "model/Scene.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/NotificationCenter.h"
#include "model/records/ProfileLabel.h"

#include <algorithm>
#include <utility>

namespace tandrel {

namespace {

// An item whose record has no identifier gets a random identifier of this many characters.
constexpr std::size_t identifierLength = 7;

// Callers walk a copy: what they call may reach back into the list.
std::vector<std::shared_ptr<Player>> snapshot(std::span<const std::shared_ptr<Player>> players) {
    // Copying the shared pointers also keeps each player alive for the walk, even if it leaves the
    // list meanwhile.
    return {players.begin(), players.end()};
}

// Whether the records differ only in where the screens are in the show.
bool onlyPlaceDiffers(PlayerData previous, PlayerData now) {
    // Both records are taken by value, so clearing the three place fields touches only these
    // copies. Records that differ only in slide 3 against 4 compare equal and give true; a
    // different name as well gives false.
    for (PlayerData* record : {&previous, &now}) {
        record->playing.reset();
        record->slideNumber.reset();
        record->trackID.reset();
    }
    return previous == now;
}

} // namespace

PlayerItem::PlayerItem(std::weak_ptr<Scene> scene, PlayerData data)
    : identifier_(data.identifier ? *data.identifier : randomIdentifier(identifierLength)),
      scene_(std::move(scene)), data_(std::move(data)) {
    // Writing the identifier back makes the stored record carry the generated identifier too, so
    // data() and identifier() agree.
    data_.identifier = identifier_;
}

PlayerItem::~PlayerItem() = default;

std::string PlayerItem::name() const {
    return data_.name ? *data_.name : defaultName();
}

void PlayerItem::setData(PlayerData data) {
    // Keeps the old record so dataDidSet can compare it with the new one; modifyData ends in the
    // same call.
    PlayerData previous = std::exchange(data_, std::move(data));
    dataDidSet(previous);
}

void PlayerItem::dataDidSet(const PlayerData& previous) {
    // A write that changes nothing posts no notification and tells the scene nothing.
    if (data_ == previous)
        return;
    NotificationCenter::defaultCenter().post(dataDidChangeNotification, this);
    // What the screens show, where they are in the show and what they report of themselves is no
    // edit of it.
    const bool performance = takingScreensData_ || onlyPlaceDiffers(previous, data_);
    // Performance wins over a counted edit, and a counted edit wins over a plain edit. A
    // refreshData that moves the slide is performance; a name written through
    // modifyDataOfCountedEdit is a counted edit. An item whose scene is gone still posts the
    // notification.
    if (auto owner = scene())
        owner->postDataChange(performance           ? Scene::DataChange::performance
                              : writingCountedEdit_ ? Scene::DataChange::countedEdit
                                                    : Scene::DataChange::edit);
}

std::shared_ptr<UndoManager> PlayerItem::documentUndoManager() const {
    auto owner = scene();
    return owner ? owner->documentUndoManager() : nullptr;
}

void PlayerItem::postStateChange() {
    NotificationCenter::defaultCenter().post(stateDidChangeNotification, this);
}

// --- Propagation ---

void PlayerItem::updatePlayers(bool skipPrepare, bool needsAck, const std::string& key, StateWriter writer) {
    // The item's own state is written before its players', and each player recurses with the same
    // writer and key. The item itself only passes skipPrepare and needsAck on.
    writer(*this);
    for (const auto& player : snapshot(children()))
        player->updatePlayers(skipPrepare, needsAck, key, writer);
}

void PlayerItem::broadcastStateChange(const std::string& key, StateWriter writer) {
    writer(*this);
    for (const auto& player : snapshot(children()))
        player->broadcastStateChange(key, writer);
}

void PlayerItem::pushPlayers(bool skipPrepare, bool needsAck, const std::string& key) {
    // Unlike updatePlayers, only the direct players are asked to push, and nothing is written.
    for (const auto& player : snapshot(children()))
        player->requestPush(skipPrepare, needsAck, key);
}

void PlayerItem::updateGridPosition(bool skipPrepare, bool needsAck, const std::string& key) {
    // Cleared first, so an item with no parent, or one not found among its siblings, carries no
    // grid position. The third player of a group gets gridPos 2.
    nextPlayerState_.gridPos.reset();
    if (auto owner = parent()) {
        auto siblings = owner->children();
        auto found =
            std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::shared_ptr<Player>& sibling) { return sibling.get() == this; });
        if (found != siblings.end())
            nextPlayerState_.gridPos = found - siblings.begin();
    }
    for (const auto& player : snapshot(children())) {
        player->updateGridPosition(skipPrepare, needsAck, key);
        player->requestPush(skipPrepare, needsAck, key);
    }
}

void PlayerItem::scheduleDataRefresh() {
    // shared_from_this needs the item to be held by a shared_ptr already.
    coalesce(shared_from_this(), [this] { refreshData(); });
}

void PlayerItem::refreshData() {
    std::optional<OrientationOptions> orient;
    // Orientation is stored only when the record already has its own options, so an item without
    // them never gains the inherited value.
    if (data_.orient)
        orient = OrientationOptions(orientationToSend());
    const bool muted = mute();
    const RefreshRate rate = refreshRate();
    const bool playing = isPlaying();
    const auto slide = slideNumber();
    const std::string track = trackID();
    // All six values are compared, so one write covers every field that changed.
    if (data_.mute == muted && data_.orient == orient && data_.refreshRate == rate &&
        data_.playing == playing && data_.slideNumber == slide && data_.trackID == track)
        return;
    // Saving and restoring the outer flag leaves it as it was when calls nest. Meanwhile
    // dataDidSet sees the flag and reports a performance change.
    const bool outer = std::exchange(takingScreensData_, true);
    modifyData([&](PlayerData& record) {
        record.mute = muted;
        record.orient = orient;
        record.refreshRate = rate;
        record.playing = playing;
        record.slideNumber = slide;
        record.trackID = track;
    });
    takingScreensData_ = outer;
}

void PlayerItem::takeReportedData(PlayerData data) {
    const bool outer = std::exchange(takingScreensData_, true);
    setData(std::move(data));
    takingScreensData_ = outer;
}

// --- Playback commands ---

bool PlayerItem::isPlaying() const {
    auto players = children();
    // A childless item reports its record, playing when unset; with players, any one playing makes
    // the item playing.
    if (players.empty())
        return data_.playing.value_or(true);
    return std::any_of(players.begin(), players.end(),
                       [](const auto& player) { return player->isPlaying(); });
}

void PlayerItem::setIsPlaying(bool playing) {
    for (const auto& player : snapshot(children()))
        player->setIsPlaying(playing);
    modifyData([&](PlayerData& record) { record.playing = playing; });
    nextPlayerState_.playing = playing;
    broadcastStateChange("player.isPlaying", StateWriters::none);
}

std::string PlayerItem::trackID() const {
    auto players = children();
    if (players.empty())
        return data_.trackID.value_or("");
    std::vector<std::string> tracks;
    tracks.reserve(players.size());
    for (const auto& player : players)
        tracks.push_back(player->trackID());
    // Players on different tracks show the group as on the playback track.
    return commonValue(tracks).value_or(std::string(rawValue(SpecialTrack::playback)));
}

void PlayerItem::setTrackID(const std::string& track) {
    for (const auto& player : snapshot(children()))
        player->setTrackID(track);
    modifyData([&](PlayerData& record) { record.trackID = track; });
    nextPlayerState_.trackID = track;
    broadcastStateChange("player.trackID", StateWriters::none);
    if (auto preview = preview_.lock())
        preview->setCurrentTrack(specialTrack(track));
}

std::optional<std::int64_t> PlayerItem::slideNumber() const {
    // The first player in list order that has a slide wins; the record counts only when none has
    // one.
    for (const auto& player : children())
        if (auto slide = player->slideNumber())
            return slide;
    return data_.slideNumber;
}

void PlayerItem::setSlide(std::optional<std::int64_t> slide, std::optional<double> seek) {
    // Runs before any slide number goes out, so the screens get the waiting composition first.
    handOnContentChange();
    for (const auto& player : snapshot(children()))
        player->setSlide(slide, seek);
    // Only a given slide reaches the record. setSlide(nullopt, 2.5) leaves the record's slide
    // alone, puts seek 2.5 and the current slide into the next state, and resets the track to
    // playback.
    if (slide)
        modifyData([&](PlayerData& record) { record.slideNumber = slide; });
    if (seek)
        nextPlayerState_.seek = seek;
    if (slide || seek) {
        nextPlayerState_.slideNumber = slideNumber();
        // Choosing a slide returns the screens to the playback track. The players returned
        // themselves above, so only the item's own track changes here.
        const std::string playback(rawValue(SpecialTrack::playback));
        modifyData([&](PlayerData& record) { record.trackID = playback; });
        nextPlayerState_.trackID = playback;
    }
    // The broadcast and the preview's goToSlide happen even when neither slide nor seek was given.
    broadcastStateChange("player.setSlide", StateWriters::none);
    if (auto preview = preview_.lock()) {
        if (slide || seek)
            preview->setCurrentTrack(SpecialTrack::playback);
        preview->goToSlide(slideNumber(), seek);
    }
}

void PlayerItem::moveToSlide(std::int64_t slide) {
    handOnContentChange();
    for (const auto& player : snapshot(children()))
        player->moveToSlide(slide);
    // The track is left untouched, so the screens stay on the track they play now.
    if (data_.slideNumber != slide)
        modifyData([&](PlayerData& record) { record.slideNumber = slide; });
    nextPlayerState_.slideNumber = slideNumber();
    broadcastStateChange("player.moveToSlide", StateWriters::none);
    if (auto preview = preview_.lock())
        preview->goToSlide(slideNumber(), std::nullopt);
}

void PlayerItem::keepSlide(std::optional<std::int64_t> slide) {
    // Only the record and the preview change here; no next state is written and nothing is
    // broadcast.
    if (slide && data_.slideNumber != slide)
        modifyData([&](PlayerData& record) { record.slideNumber = slide; });
    // Without a number the screens show the first slide, whichever it is now.
    if (auto preview = preview_.lock())
        preview->goToSlide(slideNumber().value_or(1), std::nullopt);
}

void PlayerItem::setLayer(const std::string& layerIdentifier, double seek, bool skipState) {
    for (const auto& player : snapshot(children()))
        player->setLayer(layerIdentifier, seek, skipState);
    // With skipState the players are still called and a broadcast still goes out, but no layer
    // entry is made and the preview is not restarted.
    if (!skipState) {
        if (!nextPlayerState_.layers)
            nextPlayerState_.layers.emplace();
        (*nextPlayerState_.layers)[layerIdentifier] = GLayerState{seek};
    }
    broadcastStateChange("player.setLayer", StateWriters::none);
    if (!skipState)
        if (auto preview = preview_.lock())
            preview->restartOverlayLayer(layerIdentifier, seek);
}

void PlayerItem::sendCommand(const std::string& command) {
    for (const auto& player : snapshot(children()))
        player->sendCommand(command);
    if (!nextPlayerState_.run)
        nextPlayerState_.run.emplace();
    nextPlayerState_.run->insert(command);
    // The key carries the command word, for example "player.sendCommand(/continueLoading)".
    broadcastStateChange("player.sendCommand(" + command + ")", StateWriters::none);
}

// --- Sizes and status ---

std::optional<std::vector<std::int64_t>> PlayerItem::measuredScreenSize() const {
    // The item's own measured size wins; otherwise the first player that has one gives it.
    if (data_.measuredScreenSize)
        return data_.measuredScreenSize;
    for (const auto& player : children())
        if (player->data().measuredScreenSize)
            return player->data().measuredScreenSize;
    return std::nullopt;
}

PlayerItem::Size PlayerItem::screenSize() const {
    auto measured = measuredScreenSize();
    // A measurement with fewer than two entries falls back to the default size.
    if (measured && measured->size() >= 2)
        return {double((*measured)[0]), double((*measured)[1])};
    return {1920, 1080};
}

bool PlayerItem::isLinked() const {
    // Without players the base item is neither linked nor loading.
    auto players = children();
    return std::any_of(players.begin(), players.end(), [](const auto& player) { return player->isLinked(); });
}

bool PlayerItem::isLoading() const {
    auto players = children();
    return std::any_of(players.begin(), players.end(),
                       [](const auto& player) { return player->isLoading(); });
}

std::optional<std::string> PlayerItem::loadFailureDescription() const {
    std::vector<std::string> messages;
    if (auto own = loadFailureMessage())
        messages.push_back(*own);
    for (const auto& player : children())
        if (auto message = player->loadFailureMessage())
            messages.push_back(*message);
    if (messages.empty())
        return std::nullopt;
    // The item's own message comes first: own "A" and a player's "B" give "A\nB".
    std::string description = messages.front();
    for (std::size_t i = 1; i < messages.size(); ++i)
        description += "\n" + messages[i];
    return description;
}

std::optional<Profile> PlayerItem::profile() const {
    return data_.profile ? profileFromText(*data_.profile) : std::nullopt;
}

std::optional<std::string> PlayerItem::profileDescription() const {
    auto known = profile();
    if (!known)
        return std::nullopt;
    // The label is built from the known profile together with the record's version.
    return playerProfileLabel(known, data_.version);
}

} // namespace tandrel
