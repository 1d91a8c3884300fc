#pragma once
// An endpoint on the loopback address with scripted peers: real UDP sockets of the test's own that
// send datagrams to the endpoint and read what it answers; a fake main thread and clock; fake
// delegates that record what the endpoint tells them; and a poster that records HTTP posts. The
// endpoint's setup (LoopbackGateway) serves the gateway benchmarks as well.
#include "engine/environment/PlaybackEnvironment.h"
#include "gateway/GTandrel.h"
#include "gateway/wire/Datagram.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::testing {

// A UDP socket of the test bound to a loopback address (another one stands for another machine).
class PeerSocket {
public:
    explicit PeerSocket(const char* address = "127.0.0.1");
    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    Recipient address() const { return address_; }
    void send(std::span<const std::uint8_t> datagram, const Recipient& to) const;
    void send(std::string_view command, const Json& payload, const Recipient& to,
              GTandrelCoder coder = GTandrelCoder::json) const;
    // Waits for the next datagram (for the network, at most a few seconds).
    std::optional<Bytes> receive() const;
    // The next datagram if one has arrived already.
    std::optional<Bytes> receiveNow() const;
    // The messages that have arrived already.
    std::vector<GTandrelMessage> drain() const;

private:
    int descriptor_;
    Recipient address_{0u, 0};
};

class RecordingServerDelegate final : public GTandrelServerDelegate {
public:
    struct Received {
        std::string playerID;
        GScreenState state;
        bool persist;
    };
    IdentifierMap<GScreenInfo> screens{{"A1", GScreenInfo{.number = 1, .local = true, .name = "Left"}}};
    std::vector<Received> states;
    std::vector<std::size_t> subscriberCounts;
    std::vector<std::string> events; // "reset" and "apply"
    // Whether the players take a state (by its stamps); none: every one.
    std::function<bool(const GScreenState&)> takes;

    IdentifierMap<GScreenInfo> localScreens() override { return screens; }
    void resetCoalescedPlaybackState() override { events.push_back("reset"); }
    bool receiveState(GScreenState state, const std::string& playerID, bool persist,
                      const std::optional<Recipient>&) override {
        if (takes && !takes(state))
            return false;
        states.push_back({playerID, state, persist});
        return true;
    }
    void applyCoalescedPlaybackState() override { events.push_back("apply"); }
    void setSubscriberCount(std::size_t count) override { subscriberCounts.push_back(count); }
};

class RecordingClientDelegate final : public GTandrelClientDelegate {
public:
    std::optional<PlaybackDefaults> defaults;
    std::vector<std::string> events; // "will", "ann <name>", "did"
    std::vector<Server> servers;

    std::optional<PlaybackDefaults> playbackDefaults() const override { return defaults; }
    void tandrelDidReceive(GTandrel&, const GNodeInfo& node, const Server& server) override {
        events.push_back("ann " + node.name);
        servers.push_back(server);
    }
    void tandrelWillProcessMessages(GTandrel&) override { events.push_back("will"); }
    void tandrelDidProcessMessages(GTandrel&) override { events.push_back("did"); }
};

class RecordingPoster final : public HTTPPoster {
public:
    std::vector<HTTPPostRequest> requests;
    void post(HTTPPostRequest request, HTTPPostCompletion completion) override {
        requests.push_back(std::move(request));
        completion(200);
    }
};

// What an endpoint on 127.0.0.1 needs around it: the fake main thread and clock it posts to and
// times with, and defaults, environment and purgatory of its own instead of the process's.
struct LoopbackGateway {
    FakeMainThread main;
    UserDefaults defaults;
    NotificationCenter center;
    PlaybackEnvironment environment{defaults, center};
    Purgatory purgatory;

    // Bound to 127.0.0.1 on a free port, sending on the calling thread.
    static GTandrelConfiguration configuration(std::uint16_t serverPort = 0);
    // A player's services, or a controller's.
    GTandrelServices services(bool controller = false);
    std::unique_ptr<GTandrel> makeEndpoint(const GTandrelConfiguration& settings, bool controller = false);
};

class GatewayEndpointTest : public ::testing::Test, protected LoopbackGateway {
protected:
    RecordingPoster poster;

    GTandrelServices services(bool controller = false);
    std::unique_ptr<GTandrel> makeEndpoint(bool controller = false);
    // A controller whose broadcasts go to 127.0.0.2, so that a peer on 127.0.0.1 is a single peer.
    std::unique_ptr<GTandrel> makeUnicastController();
    static Recipient addressOf(const GTandrel& endpoint) { return *endpoint.localAddress(); }

    // Waits until the listener has queued `count` messages, then runs the main queue's turn.
    void deliver(GTandrel& endpoint, std::size_t count = 1);
};

} // namespace tandrel::testing
