#pragma once
// The show of the hostile neighbour benchmark: slides of one still each, and the controller's media
// server that serves them (serve_media_driver, a process of its own as a controller's would be).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tandrel::bench {

// Writes the stills of `slides` slides ("still-<n>.png", a full-HD picture each), a small still for
// the probe ("probe.png") and a large file for slow readers ("large.mov", sparse) into `folder`.
void writeShowMedia(const std::filesystem::path& folder, int slides);

// The state that gives the player "Mac" a composition of a slide per entry of `media`, each showing
// that still ("still-1.png" from the controller's media server, or a URL of another host), and
// shows slide `slide` (from 1), stamped in `realm` at `stamp`.
std::string showState(const std::vector<std::string>& media, int slide, long realm, double stamp);

// The controller's subscription: its media base and clock.
std::string controllerSubscription(double mediaTime);

// serve_media_driver serving `folder` on 127.0.0.1:`port` at the shipped transfer width, until
// destroyed.
class ControllerMediaServer {
public:
    ControllerMediaServer(const std::filesystem::path& folder, std::uint16_t port);
    ~ControllerMediaServer();
    ControllerMediaServer(const ControllerMediaServer&) = delete;
    ControllerMediaServer& operator=(const ControllerMediaServer&) = delete;

    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

} // namespace tandrel::bench
