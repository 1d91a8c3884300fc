#include "runtime/ScreenPlayers.h"

#include "runtime/PlaybackServer.h"
#include "runtime/PlayerIdentity.h"
#include "runtime/StateResumption.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tandrel {

struct ScreenPlayers::ScreenPlayer {
    ScreenPlayer(QScreen* screen, int tag, const std::string& computerName)
        : screen(screen), identifier(playerIdentifier(tag)),
          player(PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), tag), computerName),
          output(player, screen) {}

    QScreen* screen;
    std::string identifier;
    ManagedPlayer player;
    WindowOutput output;
    TimerHandle resumption;
};

ScreenPlayers::ScreenPlayers(PlaybackServer& server, PlaybackPersistence* persistence,
                             std::string computerName)
    : server_(server), persistence_(persistence), computerName_(std::move(computerName)) {
    for (QScreen* screen : QGuiApplication::screens())
        screenAdded(screen);
    auto* application = qGuiApp;
    added_ = QObject::connect(application, &QGuiApplication::screenAdded,
                              [this](QScreen* screen) { screenAdded(screen); });
    removed_ = QObject::connect(application, &QGuiApplication::screenRemoved,
                                [this](QScreen* screen) { screenRemoved(screen); });
}

ScreenPlayers::~ScreenPlayers() {
    QObject::disconnect(added_);
    QObject::disconnect(removed_);
    while (!players_.empty())
        screenRemoved(players_.back()->screen);
}

void ScreenPlayers::screenAdded(QScreen* screen) {
    if (!screen || std::any_of(players_.begin(), players_.end(),
                               [screen](const auto& entry) { return entry->screen == screen; }))
        return;
    auto entry = std::make_unique<ScreenPlayer>(screen, server_.freeTag(), computerName_);
    auto& manager = *entry->player.manager();
    manager.playbackStateDidChange = [this] { server_.playbackStateDidChange(); };
    // The name identifies the player while controllers can reach it.
    entry->output.identification = [this, tag = manager.tag()]() -> std::optional<std::string> {
        if (!server_.tandrel())
            return std::nullopt;
        return playerName(tag, computerName_);
    };
    server_.addPlayer(entry->player);
    if (persistence_)
        entry->resumption =
            scheduleResumption(server_, *persistence_, entry->identifier, &entry->output.resumeCountdown());
    players_.push_back(std::move(entry));
    server_.playbackStateDidChange();
}

void ScreenPlayers::screenRemoved(QScreen* screen) {
    auto found = std::find_if(players_.begin(), players_.end(),
                              [screen](const auto& entry) { return entry->screen == screen; });
    if (found == players_.end())
        return;
    // Withdrawn first, so that nothing reaches the player while its window closes.
    std::unique_ptr<ScreenPlayer> entry = std::move(*found);
    players_.erase(found);
    server_.removePlayer(entry->player);
    entry->player.manager()->playbackStateDidChange = nullptr;
    entry.reset();
    server_.playbackStateDidChange();
}

ScreenPlayers::ScreenPlayer* ScreenPlayers::find(const std::string& identifier) {
    auto found = std::find_if(players_.begin(), players_.end(),
                              [&identifier](const auto& entry) { return entry->identifier == identifier; });
    return found == players_.end() ? nullptr : found->get();
}

WindowOutput* ScreenPlayers::output(const std::string& identifier) {
    auto* entry = find(identifier);
    return entry ? &entry->output : nullptr;
}

ManagedPlayer* ScreenPlayers::player(const std::string& identifier) {
    auto* entry = find(identifier);
    return entry ? &entry->player : nullptr;
}

} // namespace tandrel
