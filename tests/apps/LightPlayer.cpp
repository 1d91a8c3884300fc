#include "LightPlayer.h"

#include "gateway/wire/Datagram.h"
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/GatewayPorts.h"
#include "gateway/wire/PayloadCoding.h"
#include "model/foundation/coding/Coding.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tandrel::test {

// Clears the slide, stamp and realm, so the peer starts with no accepted state; realm 0 differs
// from any nonzero realm, so the first stamped state is always taken.
GNodeInfo lightPeerNode(GNodeInfo announced) {
    announced.http.reset();
    auto& screen = announced.screens.at("Mac");
    screen.name = "Light";
    screen.slideNumber.reset();
    screen.seqclock.reset();
    screen.seqrealm = 0;
    return announced;
}

LightPlayer::LightPlayer(int socket, std::uint16_t port, GNodeInfo node)
    : socket_(socket), node_(std::move(node)) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    int yes = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    // The thread starts only after a successful bind, so the destructor's join is guarded by
    // `joinable`.
    listening_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    if (listening_)
        thread_ = std::thread([this] { serve(); });
}

LightPlayer::~LightPlayer() {
    // `serve` polls with a 50 ms timeout and checks this flag on each pass, so the join returns
    // soon after the flag is set.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (socket_ >= 0)
        ::close(socket_);
}

// `received_` grows in arrival order, so this returns the earliest arrival of the zero-based
// `slide` at or after `since`.
std::optional<LightPlayer::TimePoint> LightPlayer::arrived(std::int64_t slide, TimePoint since) const {
    std::lock_guard lock(mutex_);
    for (const auto& [at, received] : received_)
        if (at >= since && received == slide)
            return at;
    return std::nullopt;
}

std::size_t LightPlayer::states() const {
    std::lock_guard lock(mutex_);
    return states_;
}

std::string LightPlayer::received() const {
    std::lock_guard lock(mutex_);
    std::string slides;
    for (const auto& [at, slide] : received_)
        slides += std::to_string(slide + 1) + " ";
    return std::to_string(states_) + " states" + (slides.empty() ? "" : ", for slides " + slides);
}

bool LightPlayer::playing() const {
    std::lock_guard lock(mutex_);
    return node_.screens.at("Mac").playing.value_or(true);
}

void LightPlayer::take(const GScreenState& state) {
    std::lock_guard lock(mutex_);
    auto& screen = node_.screens.at("Mac");
    // Drops a stale state only when both sides share a realm and the clock is not newer. With
    // realm 5 and clock 7 held, clock 7 is dropped, clock 8 is taken, and realm 6 with clock 1 is
    // taken.
    if (state.seqrealm && state.seqclock && screen.seqrealm == state.seqrealm &&
        *state.seqclock <= screen.seqclock.value_or(0))
        return;
    ++states_;
    // Slides as states count them, from 1.
    if (state.slideNumber) {
        received_.emplace_back(std::chrono::steady_clock::now(), *state.slideNumber - 1);
        screen.slideNumber = *state.slideNumber - 1;
    }
    // A state without `playing` keeps the last value; `playing()` reports true until one arrives.
    if (state.playing)
        screen.playing = state.playing;
    // These are replaced even when absent, so a stampless state clears the stamp.
    screen.seqclock = state.seqclock;
    screen.seqrealm = state.seqrealm;
}

void LightPlayer::serve() {
    Bytes buffer(65536);
    const auto announce = [this](const sockaddr_in& to) {
        std::unique_lock lock(mutex_);
        // The tree is encoded under the lock, but the send happens after it is released, so
        // readers are not held during `sendto`.
        const auto encoded = encodePayloadTree(toTree(node_), GTandrelCoder::json);
        lock.unlock();
        const Bytes answer = datagramBytes("ann", encoded.coder, encoded.bytes);
        ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    // Until a controller sends it states, it announces itself by broadcast every second, as an
    // unsubscribed player does.
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(controllerGatewayPort);
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    auto nextAnnouncement = std::chrono::steady_clock::now();
    while (!stopping_) {
        if (std::chrono::steady_clock::now() >= nextAnnouncement) {
            nextAnnouncement += std::chrono::seconds(1);
            // `states()` takes the mutex itself, and the lock is not held here.
            if (states() == 0)
                announce(everyone);
        }
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 50) != 1)
            continue;
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const auto size = ::recvfrom(socket_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&sender), &length);
        if (size <= 0)
            continue;
        const auto message = parseDatagram(std::span(buffer.data(), std::size_t(size)));
        // Other peers' broadcast announcements are ignored.
        if (!message || std::holds_alternative<GTandrelMessage::Ann>(message->payload))
            continue;
        if (const auto* update = std::get_if<GTandrelMessage::StateUpdate>(&message->payload)) {
            if (auto state = update->states.find("Mac"); state != update->states.end())
                take(state->second);
        } else if (const auto* set = std::get_if<GTandrelMessage::SetState>(&message->payload)) {
            for (const auto& entry : set->states)
                if (entry.ids.contains(node_.guid))
                    take(entry.state);
        }
        // Each handled message is answered with an announcement to its sender, which carries the
        // peer's new state back.
        announce(sender);
    }
}

} // namespace tandrel::test
