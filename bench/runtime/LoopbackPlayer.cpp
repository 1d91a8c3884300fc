/*
 * Runs a headless player inside the benchmark process. The constructor installs the main queue,
 * the staging folder and the remote-control setting. start() finds one port number that serves
 * both as the fake controller's UDP gateway port and as the HTTP media server's TCP port, then
 * builds the playback server, manager, player and output around it. subscribe() and send() write
 * to the player's gateway address, which start() records, so they must follow a successful
 * start(). The destructor tears these down in reverse order.
 */
#include "LoopbackPlayer.h"

#include "engine/environment/PlaybackEnvironment.h"
#include "media/StagingArea.h"
#include "runtime/RemoteMediaLink.h"

#include <string>

namespace tandrel {

namespace {

HTTPRouter mediaRoutes(LoopbackPlayer::MediaAnswer media) {
    HTTPRouter router;
    router.add("/media/:name", std::move(media));
    return router;
}

} // namespace

LoopbackPlayer::LoopbackPlayer(MediaAnswer media) : media_(mediaRoutes(std::move(media))) {
    setMainQueue(&mainQueue_);
    setStagingArea(staging_.path());
    defaults_.set(PlaybackServer::remoteControlSetting, true);
    linkRemoteMediaToEnvironment(PlaybackEnvironment::shared(), defaults_);
}

LoopbackPlayer::~LoopbackPlayer() {
    // player_ exists only after a successful start(), so the player is removed only when a server
    // was built. The output was built from *player_, so it goes first, and the player goes before
    // the manager and server it is attached to.
    if (player_)
        server_->removePlayer(*player_);
    output_.reset();
    player_.reset();
    manager_.reset();
    server_.reset();
    setMainQueue(nullptr);
}

bool LoopbackPlayer::start() {
    // The player fetches from the controller's address and gateway port: serve TCP on it.
    for (int attempt = 0; attempt < 20 && !media_.isListening(); ++attempt) {
        // Each attempt binds a fresh UDP socket for a free port and tries TCP on the same number.
        // A port already taken for TCP throws, and the loop retries, up to 20 times. The socket
        // stays open in controller_ so the port stays held.
        controller_ = std::make_unique<testing::PeerSocket>();
        try {
            media_.listen("127.0.0.1", controller_->address().port());
        } catch (const HTTPListenError&) {
        }
    }
    if (!media_.isListening())
        return false;
    PlaybackServerConfiguration configuration;
    configuration.gateway.localPort = 0;
    configuration.gateway.bindAddress = "127.0.0.1";
    configuration.gateway.broadcastAddress = "127.0.0.1";
    configuration.controllerPort = controller_->address().port();
    configuration.httpPort = 0;
    configuration.httpIPv4Address = "127.0.0.1";
    configuration.httpIPv6Address = "::1";
    PlaybackServerServices services;
    services.defaults = &defaults_;
    server_ = std::make_unique<PlaybackServer>(configuration, services);
    manager_ = PlaybackManager::make(ManagedPlayer::makeEmptyComposition(), 0);
    player_ = std::make_unique<ManagedPlayer>(manager_, "bench");
    server_->addPlayer(*player_);
    output_ = std::make_unique<HeadlessOutput>(*player_);
    // to_ is set only here; subscribe() and send() dereference it.
    to_ = *server_->tandrel()->localAddress();
    return true;
}

void LoopbackPlayer::subscribe() {
    GSubInfo sub;
    sub.mediaBase = "http:///media/";
    sub.mediaTime = 1;
    controller_->send("sub", toTree(sub), *to_);
}

void LoopbackPlayer::send(GScreenState state) {
    state.seqrealm = 77;
    // The realm stays 77 and the clock rises by one per call, 1, 2, 3…, so each state is newer
    // than the one before.
    state.seqclock = ++clock_;
    controller_->send("state-update", toTree(ScreenStates{{"Mac", std::move(state)}}), *to_);
}

} // namespace tandrel
