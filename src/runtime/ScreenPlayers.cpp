/*
 * Keeps one ScreenPlayer entry per connected QScreen. The constructor adds an entry for each
 * screen already present, then connects the application's screen-added and screen-removed signals
 * to screenAdded and screenRemoved; the destructor disconnects them before removing every
 * remaining entry. Each entry bundles the screen, a player registered with the server under a free
 * tag, its window output and its resumption handle, and players_ owns it through a unique_ptr. The
 * screensaver inhibitor is switched on when the first entry arrives and off when the last one
 * goes. Each addition or removal ends with a playback-state notification to the server.
 */
#include "runtime/ScreenPlayers.h"

#include "runtime/PlaybackServer.h"
#include "runtime/PlayerIdentity.h"
#include "runtime/StateResumption.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tandrel {

// Members are destroyed in reverse order, so resumption goes first, while the output whose
// countdown it points to still exists. Output is built from player, so it must stay declared after
// player.
struct ScreenPlayers::ScreenPlayer {
    ScreenPlayer(QScreen* screen, int tag, const std::string& computerName, BrightnessControl* backlight)
        : screen(screen), identifier(playerIdentifier(tag)),
          player(PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), tag), computerName),
          output(player, screen, std::nullopt, backlight) {}

    QScreen* screen;
    std::string identifier;
    ManagedPlayer player;
    WindowOutput output;
    TimerHandle resumption;
};

ScreenPlayers::ScreenPlayers(PlaybackServer& server, PlaybackPersistence* persistence,
                             std::string computerName)
    : server_(server), persistence_(persistence), computerName_(std::move(computerName)),
      backlight_(SysfsBacklight::find()),
      inhibitor_(QDBusConnection::sessionBus(), QCoreApplication::applicationName().toStdString(),
                 "Showing the player's output") {
    // Existing screens get players before the signals are connected. A later signal for one of
    // them adds nothing, because screenAdded skips a screen that already has a player.
    for (QScreen* screen : QGuiApplication::screens())
        screenAdded(screen);
    auto* application = qGuiApp;
    added_ = QObject::connect(application, &QGuiApplication::screenAdded,
                              [this](QScreen* screen) { screenAdded(screen); });
    removed_ = QObject::connect(application, &QGuiApplication::screenRemoved,
                                [this](QScreen* screen) { screenRemoved(screen); });
}

ScreenPlayers::~ScreenPlayers() {
    // Disconnecting first keeps the signals from calling into an object being destroyed. Each
    // screenRemoved erases the back entry, so the loop ends once players_ is empty.
    QObject::disconnect(added_);
    QObject::disconnect(removed_);
    while (!players_.empty())
        screenRemoved(players_.back()->screen);
}

void ScreenPlayers::screenAdded(QScreen* screen) {
    // A null screen, or a duplicate signal for a screen that already has a player, is ignored.
    if (!screen || std::any_of(players_.begin(), players_.end(),
                               [screen](const auto& entry) { return entry->screen == screen; }))
        return;
    // The same free tag names both the player and the entry's identifier. backlightFor judges
    // against the screens present at this moment.
    auto entry =
        std::make_unique<ScreenPlayer>(screen, server_.freeTag(), computerName_, backlightFor(screen));
    auto& manager = *entry->player.manager();
    manager.playbackStateDidChange = [this] { server_.playbackStateDidChange(); };
    // The name identifies the player while controllers can reach it.
    entry->output.identification = [this, tag = manager.tag()]() -> std::optional<std::string> {
        if (!server_.tandrel())
            return std::nullopt;
        return playerName(tag, computerName_);
    };
    server_.addPlayer(entry->player);
    // Without persistence the handle stays default and nothing resumes. The countdown pointer
    // refers into this entry's output, which outlives the handle.
    if (persistence_)
        entry->resumption =
            scheduleResumption(server_, *persistence_, entry->identifier, &entry->output.resumeCountdown());
    players_.push_back(std::move(entry));
    // Only the step from zero players to one asks for the inhibition; later screens leave it as it
    // is.
    if (players_.size() == 1)
        inhibitor_.setInhibited(true);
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
    // The callback captures this. It is cleared before the entry is destroyed, so closing the
    // player and its window no longer notifies the server through it.
    entry->player.manager()->playbackStateDidChange = nullptr;
    entry.reset();
    if (players_.empty())
        inhibitor_.setInhibited(false);
    server_.playbackStateDidChange();
}

namespace {

// Connector names of built-in panels, the screens a backlight lights.
bool isBuiltInPanel(const QScreen* screen) {
    const QString name = screen->name();
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) ||
           name.startsWith(QLatin1String("DSI"));
}

} // namespace

// A screen gets the backlight if its connector name marks a built-in panel, or if it is the
// primary screen and no screen is a built-in panel. Example: with eDP-1 and HDMI-1 only eDP-1 gets
// it; HDMI-1 alone as primary gets it.
BrightnessControl* ScreenPlayers::backlightFor(QScreen* screen) {
    if (!backlight_)
        return nullptr;
    const auto screens = QGuiApplication::screens();
    const bool lit = isBuiltInPanel(screen) || (screen == QGuiApplication::primaryScreen() &&
                                                std::none_of(screens.begin(), screens.end(), isBuiltInPanel));
    return lit ? &*backlight_ : nullptr;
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
