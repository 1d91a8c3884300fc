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
#include "model/Layer.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/ScopedObserver.h"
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

GScreenState showWithAClip(const std::string& media = "clip.mov") {
    CompositionState show;
    show.items = OrderedSet<ItemID>{ItemID{.slide = "S1"}};
    SlideState slide{
        .name = "S1", .bases = OrderedSet<std::string>{"L1"}, .base = IdentifierMap<LayerState>{}};
    slide.base->emplace("L1", LayerState{.name = "clip", .kind = LayerKind::videoFile, .media = media});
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
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            if (request.parameter("name") == "missing.mov") {
                ++missingRequests;
                return HTTPResponse(404);
            }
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
    std::atomic<int> missingRequests{0};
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

// A clip the controller's media server does not have (404), on the slide shown, for two minutes
// while the controller polls the player at its quiet rhythm (every 2.9 s): the server's final answer
// is asked for again after pauses that double up to the longest the settings allow, however often
// the controller speaks.
TEST_F(SimulatedHourTest, AMissingClipIsAskedForWithPausesGrowingToTheLongestWhileTheControllerPolls) {
    constexpr double longest = 20;
    defaults.set("FileTransferLongestRetryPause", longest);
    startPlayer();
    const Recipient to = *server->tandrel()->localAddress();
    GSubInfo sub;
    sub.mediaBase = "http:///media/";
    sub.mediaTime = 1;
    // The state ahead of the subscription, as the player may take them: each is decoded on a
    // thread of its own. The player fetches from the state's sender meanwhile, never reporting the
    // clip as having no server to come from.
    controller->send("state-update", toTree(ScreenStates{{"Mac", showWithAClip("missing.mov")}}), to);
    controller->send("sub", toTree(sub), to);
    // Whether the clip's last request was answered: the layer carries the failure. A request is
    // answered before the clock moves on.
    const auto answered = [&] {
        const auto& slides = manager->composition()->slides();
        return !slides.empty() && !slides.front()->baseLayers().empty() &&
               slides.front()->baseLayers().begin()->second->loadError().has_value();
    };
    ASSERT_TRUE(eventually(mainThread.queue, answered));

    // A request asked again forgets the layer's failure until its answer comes: each one is seen
    // there, whenever its answer comes back.
    std::vector<double> asked{0};
    double now = 0;
    const Layer* const layer = manager->composition()->slides().front()->baseLayers().begin()->second.get();
    ScopedObserver askedAgain(std::string(Layer::loadErrorDidChangeNotification), nullptr,
                              [&](const Notification& notification) {
                                  if (notification.object.address() == layer && !layer->loadError())
                                      asked.push_back(now);
                              });
    constexpr double step = 0.1;
    double nextPoll = 2.9;
    for (; now < 120; now += step) {
        if (now >= nextPoll) {
            sub.mediaTime = 1 + now;
            controller->send("sub", toTree(sub), to);
            nextPoll += 2.9;
            // The poll is handled (the player answers it) before the clock moves on.
            ASSERT_TRUE(eventually(mainThread.queue, [&] {
                const auto messages = controller->drain();
                return std::any_of(messages.begin(), messages.end(), [](const auto& message) {
                    return std::holds_alternative<GTandrelMessage::Ann>(message.payload);
                });
            })) << now;
        }
        mainThread.clock.advance(Seconds(step));
        mainThread.queue.drain();
        ASSERT_TRUE(eventually(mainThread.queue, answered)) << now;
        controller->drain();
    }
    EXPECT_EQ(std::size_t(missingRequests), asked.size());
    ASSERT_GE(asked.size(), 4u);
    double pause = 2;
    for (std::size_t request = 1; request < asked.size(); ++request, pause = std::min(2 * pause, longest))
        EXPECT_NEAR(asked[request] - asked[request - 1], pause, 1.0) << "request " << request;
    EXPECT_LE(asked.size(), 10u) << "requests in two minutes";
}

} // namespace
} // namespace tandrel
