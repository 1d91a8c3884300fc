#pragma once
// A player as light as the gateway allows, for shows of many screens: on its own UDP socket (made
// in its host's namespace, on the players' port) it answers scans and subscriptions with the
// announcement of one screen "Mac" (a real player's, under a guid of its own, so the controller
// takes it for one), takes the states it is sent in order as a real player does (a stamp older
// than the last one taken from the same controller is refused; a state without one is taken and
// forgets the stamp), answers with the slide it now plays, whether it plays and the stamp it took,
// and notes when each state arrived. Its own thread serves it.
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenState.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tandrel::test {

// A light peer's node made from a real player's announcement: no HTTP, its screen named "Light",
// on no slide and with no state accepted yet (each peer then takes a guid of its own).
GNodeInfo lightPeerNode(GNodeInfo announced);

class LightPlayer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Takes `socket` (bound here to the players' port) and announces `node`.
    LightPlayer(int socket, std::uint16_t port, GNodeInfo node);
    ~LightPlayer();
    LightPlayer(const LightPlayer&) = delete;
    LightPlayer& operator=(const LightPlayer&) = delete;

    bool listening() const { return listening_; }
    // When a state for `slide` (counted from 0) first arrived after `since`; none yet.
    std::optional<TimePoint> arrived(std::int64_t slide, TimePoint since) const;
    // How many states it was sent.
    std::size_t states() const;
    // What it was sent, for messages: how many states, the slides they named in order.
    std::string received() const;
    // Whether it plays, as the states it took say (it starts playing).
    bool playing() const;

private:
    void serve();
    void take(const GScreenState& state);

    int socket_;
    bool listening_ = false;
    GNodeInfo node_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<TimePoint, std::int64_t>> received_;
    std::size_t states_ = 0;
    std::thread thread_;
};

} // namespace tandrel::test
