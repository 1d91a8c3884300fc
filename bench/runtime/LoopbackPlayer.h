#pragma once
// A headless player in the benchmark's own process, driven over loopback as a controller drives
// one: a gateway socket plays the controller, and an HTTP server on its port serves the media by
// name. Installs the Qt main queue (a QCoreApplication must exist), a staging area of its own and
// the settings the player reads, for as long as it lives.
#include "GatewayEndpointFixture.h"
#include "ResidentTrend.h"
#include "app/QtMainQueue.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/UserDefaults.h"
#include "runtime/HeadlessOutput.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PlaybackServer.h"
#include "support/TemporaryFolder.h"

#include <functional>
#include <memory>
#include <optional>

namespace tandrel {

class LoopbackPlayer {
public:
    using MediaAnswer = std::function<HTTPReply(const HTTPRequest&)>;

    // `media` answers the player's requests for "/media/:name".
    explicit LoopbackPlayer(MediaAnswer media);
    ~LoopbackPlayer();
    LoopbackPlayer(const LoopbackPlayer&) = delete;
    LoopbackPlayer& operator=(const LoopbackPlayer&) = delete;

    // The player's staging area, where its media cache lies.
    const std::filesystem::path& stagingArea() const { return staging_.path(); }
    // Starts the player; false when the media server found no port to listen on.
    bool start();
    // Subscribes with "http:///media/" as the media base: the player fetches from the server.
    void subscribe();
    // Sends `state` for the player "Mac" as the next in the controller's sequence.
    void send(GScreenState state);

    ManagedPlayer& player() { return *player_; }
    HeadlessOutput& output() { return *output_; }

private:
    QtMainQueue mainQueue_;
    TemporaryFolder staging_;
    UserDefaults defaults_;
    HTTPServer media_;
    std::unique_ptr<testing::PeerSocket> controller_;
    std::unique_ptr<PlaybackServer> server_;
    std::shared_ptr<PlaybackManager> manager_;
    std::unique_ptr<ManagedPlayer> player_;
    std::unique_ptr<HeadlessOutput> output_;
    std::optional<Recipient> to_;
    double clock_ = 0;
};

} // namespace tandrel
