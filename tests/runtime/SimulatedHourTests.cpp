// A player left alone for an hour on the fake clock, after its controller subscribed, pushed a
// show and fell silent: the controller's media server gone (connections refused) and the player's
// media cache deleted under it, the composition reloaded each minute as a stalled pipeline would.
// Its timers and posted tasks stay few, and no moment runs more than a handful of tasks (nothing
// retries in a tight loop).
#include "GatewayEndpointFixture.h"
#include "PeerServingMedia.h"
#include "engine/playback/PlaybackManager.h"
#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "media/http/HTTPServer.h"
#include "model/Composition.h"
#include "model/Edition.h"
#include "runtime/HeadlessOutput.h"
#include "runtime/ManagedPlayer.h"
#include "runtime/PlaybackServer.h"
#include "runtime/RemoteMediaLink.h"
#include "support/Eventually.h"
#include "support/LoopbackPlaybackServer.h"
#include "support/StagingAreaFixture.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tandrel {
namespace {

using testing::peerServingMedia;
using testing::PeerSocket;
namespace fs = std::filesystem;

GScreenState showWithAClip() {
    CompositionState show;
    show.items = OrderedSet<ItemID>{ItemID{.slide = "S1"}};
    SlideState slide{
        .name = "S1", .bases = OrderedSet<std::string>{"L1"}, .base = IdentifierMap<LayerState>{}};
    slide.base->emplace("L1", LayerState{.name = "clip", .kind = LayerKind::videoFile, .media = "clip.mov"});
    show.slide = IdentifierMap<SlideState>{{"S1", slide}};
    GScreenState state;
    state.compstate = std::move(show);
    state.slideNumber = 1;
    state.seqrealm = 5;
    state.seqclock = 1;
    return state;
}

class SimulatedHourTest : public StagingAreaFixture {
protected:
    SimulatedHourTest() {
        Edition::setCurrent(Edition::Kind::player);
        defaults.set(PlaybackServer::remoteControlSetting, true);
        linkRemoteMediaToEnvironment(environment, defaults);
        if (auto file = sharedClip("hour.mov", "testsrc=duration=2:size=64x36:rate=25")) {
            std::ostringstream bytes;
            bytes << std::ifstream(*file, std::ios::binary).rdbuf();
            clip = bytes.str();
        }
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest&) -> HTTPReply {
            ++mediaRequests;
            return HTTPResponse(200, "video/quicktime", clip);
        });
        media = std::make_unique<HTTPServer>(std::move(router));
        controller = peerServingMedia(*media);
        if (!controller)
            throw std::runtime_error("no port for the media server");
    }
    ~SimulatedHourTest() override {
        output.reset();
        server->removePlayer(*player);
        Edition::setCurrent(Edition::Kind::controller);
    }

    void startPlayer() {
        PlaybackServerConfiguration configuration =
            testing::loopbackPlaybackServer(controller->address().port());
        PlaybackServerServices services;
        services.defaults = &defaults;
        services.gateway.defaults = &defaults;
        services.gateway.environment = &environment;
        server = std::make_unique<PlaybackServer>(configuration, services);
        // A cache of its own: the process's shared one stays in the first test's staging area.
        manager =
            PlaybackManager::make(Composition::make(std::make_shared<MediaContainerResolver>(cache)), 0);
        player = std::make_unique<ManagedPlayer>(manager, "hour");
        server->addPlayer(*player);
        output = std::make_unique<HeadlessOutput>(
            *player, HeadlessOutputSize{.width = 64, .height = 36, .refreshRate = 10});
    }

    UserDefaults defaults;
    PlaybackEnvironment environment{defaults};
    std::unique_ptr<PeerSocket> controller;
    std::atomic<int> mediaRequests{0};
    std::unique_ptr<HTTPServer> media;
    std::shared_ptr<MediaContainer> cache = MediaContainer::make(MediaContainer::CachePolicy::persistent);
    std::unique_ptr<PlaybackServer> server;
    std::shared_ptr<PlaybackManager> manager;
    std::unique_ptr<ManagedPlayer> player;
    std::unique_ptr<HeadlessOutput> output;
    std::string clip;
};

TEST_F(SimulatedHourTest, AnHourAloneKeepsTimersAndTasksBounded) {
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    startPlayer();
    const Recipient to = *server->tandrel()->localAddress();
    GSubInfo sub;
    sub.mediaBase = "http:///media/";
    sub.mediaTime = 1;
    sub.defaults = PlaybackDefaults{};
    sub.defaults->retry = 2;
    controller->send("sub", toTree(sub), to);
    controller->send("state-update", toTree(ScreenStates{{"Mac", showWithAClip()}}), to);
    const fs::path cached = cache->stagingDirectoryURL() / "clip.mov";
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return fs::exists(cached); }));
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return !manager->isLoading(); }));

    // The controller falls silent, its media server goes, and the cache folder with it.
    media.reset();
    fs::remove_all(cache->stagingDirectoryURL());

    controller->drain();
    std::size_t mostTimers = 0, mostPosted = 0, mostRunInASecond = 0, announcements = 0;
    for (int second = 1; second <= 3600; ++second) {
        if (second % 60 == 0)
            manager->reloadComposition();
        mainThread.clock.advance(Seconds(1));
        std::size_t ran = 0;
        // Downloads end on their own threads: a refused one posts its outcome soon after.
        for (int turn = 0; turn < 3 && mainThread.queue.pendingTaskCount() > 0; ++turn)
            ran += mainThread.queue.drain();
        mostTimers = std::max(mostTimers, mainThread.clock.pendingTimerCount());
        mostPosted = std::max(mostPosted, mainThread.queue.pendingTaskCount());
        mostRunInASecond = std::max(mostRunInASecond, ran);
        for (const auto& message : controller->drain())
            announcements += std::holds_alternative<GTandrelMessage::Ann>(message.payload);
    }
    EXPECT_LE(mostTimers, 8u);
    EXPECT_LE(mostPosted, 8u);
    EXPECT_LE(mostRunInASecond, 40u);
    EXPECT_LE(mainThread.clock.pendingTimerCount(), 8u);
    // Unsubscribed, the player broadcasts ever more rarely: some 150 times in the hour.
    EXPECT_LE(announcements, 200u);
}

} // namespace
} // namespace tandrel
