#pragma once
// Keeps the screensaver (and the display sleep that comes with it) away while the player shows
// its pictures, through the session bus's "org.freedesktop.ScreenSaver" interface: an Inhibit
// call whose cookie is handed back with UnInhibit when no longer needed. Calls never block: the
// cookie arrives later, and a release asked for meanwhile is sent once it has. Without a session
// bus, or without the service on it, nothing is held off (the X server's own blanking stays as
// configured) and the inhibitor says so once. Main thread.
#include <QDBusConnection>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class ScreensaverInhibitor {
public:
    enum class Status { released, asking, held, unavailable };

    // `application` and `reason` are shown by desktops that list what keeps the screen on.
    ScreensaverInhibitor(QDBusConnection bus, std::string application, std::string reason);
    // A held inhibition is released.
    ~ScreensaverInhibitor();
    ScreensaverInhibitor(const ScreensaverInhibitor&) = delete;
    ScreensaverInhibitor& operator=(const ScreensaverInhibitor&) = delete;

    void setInhibited(bool inhibited);
    Status status() const { return status_; }

private:
    void ask();
    void release();
    void received(std::optional<std::uint32_t> cookie, const std::string& failure);

    QDBusConnection bus_;
    std::string application_;
    std::string reason_;
    bool wanted_ = false;
    Status status_ = Status::released;
    std::optional<std::uint32_t> cookie_;
    bool failureLogged_ = false;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tandrel
