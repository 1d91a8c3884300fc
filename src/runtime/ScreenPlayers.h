#pragma once
// The local players of a machine with displays: one player per connected screen, each shown
// full-screen on its screen and registered with the playback server under the smallest free tag
// (so "Mac" on the first screen, "Mac#2" on the second, ...). A screen plugged in gets a player of
// its own; a screen unplugged closes its player's window and withdraws the player from the server,
// so controllers see it go. A player whose state was persisted resumes it after the countdown,
// shown on its screen. The machine's backlight (when it has one) dims with the player of the
// built-in panel, or of the primary screen when no screen is a built-in panel. While any player
// shows, the session's screensaver is held off. Main thread.
#include "model/foundation/TimerHandle.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/ScreensaverInhibitor.h"
#include "runtime/SysfsBacklight.h"
#include "runtime/WindowOutput.h"

#include <QMetaObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QScreen;

namespace tandrel {

class PlaybackPersistence;
class PlaybackServer;

class ScreenPlayers {
public:
    // A player for every screen there is, then for each one plugged in later. `persistence` (none:
    // nothing is resumed) and `server` must outlive this.
    ScreenPlayers(PlaybackServer& server, PlaybackPersistence* persistence, std::string computerName);
    ~ScreenPlayers();
    ScreenPlayers(const ScreenPlayers&) = delete;
    ScreenPlayers& operator=(const ScreenPlayers&) = delete;

    // What the screen-change signals call: a new player on `screen`; the player of `screen` gone.
    void screenAdded(QScreen* screen);
    void screenRemoved(QScreen* screen);

    // The player registered under `identifier` and its output; none when no screen shows it.
    WindowOutput* output(const std::string& identifier);
    ManagedPlayer* player(const std::string& identifier);
    std::size_t count() const { return players_.size(); }

private:
    struct ScreenPlayer;
    ScreenPlayer* find(const std::string& identifier);
    // The backlight for a player on `screen`, when that screen is the one it lights.
    BrightnessControl* backlightFor(QScreen* screen);

    PlaybackServer& server_;
    PlaybackPersistence* persistence_;
    std::string computerName_;
    std::optional<SysfsBacklight> backlight_;
    ScreensaverInhibitor inhibitor_;
    std::vector<std::unique_ptr<ScreenPlayer>> players_;
    QMetaObject::Connection added_;
    QMetaObject::Connection removed_;
};

} // namespace tandrel
