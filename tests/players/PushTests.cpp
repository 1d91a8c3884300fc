// State pushes to players on two loopback "machines" (127.0.0.2 and 127.0.0.3), linked through
// their announcements: the 1/60 s pace, the broadcast "set-state" for players on several
// machines, one "state-update" per machine, media addresses, and HTTP for large payloads.
#include "DirectoryFixture.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "model/foundation/Identifiers.h"

namespace tandrel::testing {
namespace {

// Two loopback sockets stand for two machines. link() must run before pushes, because players only
// get a server once their screens are announced.
class PushTest : public DirectoryTest {
protected:
    // Links the players to the screens the two machines announce, then lets the pushes that linking
    // causes run out and forgets what they sent.
    void link() {
        // setScene starts the directory. Machine one announces screens A and B under guid P1, and
        // machine two announces A under P2.
        directory->setScene(scene);
        announce(machineOne, node("One", "P1", {"A", "B"}));
        announce(machineTwo, node("Two", "P2", {"A"}));
        settle();
    }

    // Two rounds of draining the queue and advancing 1 s, then a final drain, let every push and
    // its follow-ups run. Clearing the sockets, the players' port and the posted requests
    // afterwards gives each test an empty start.
    void settle() {
        // Pushes, their repeats and the pushes those hand over at the end of their turn.
        for (int round = 0; round < 2; ++round) {
            main.queue.drain();
            main.clock.advance(Seconds(1));
        }
        main.queue.drain();
        machineOne.drain();
        machineTwo.drain();
        playersPort.drain();
        poster.requests.clear();
    }

    // Hands the players over and ends the main queue's turn.
    void push(std::vector<std::shared_ptr<Player>> players) {
        // updateGammaRateLimited only collects the players; runOneTurn ends the turn, at which the
        // first push of a window goes out.
        directory->updateGammaRateLimited(players);
        main.queue.runOneTurn();
    }

    // The screens of each "state-update" that arrived at `machine`.
    static std::vector<std::vector<std::string>> updates(const PeerSocket& machine) {
        std::vector<std::vector<std::string>> screens;
        // drain() empties the socket, so a later call sees only messages that arrived after this
        // one.
        for (const auto& update : payloadsOf<GTandrelMessage::StateUpdate>(machine.drain())) {
            screens.emplace_back();
            for (const auto& entry : update.states)
                screens.back().push_back(entry.first);
        }
        return screens;
    }

    // This hides DirectoryTest::addPlayer and also writes track and slide. Leaving them out stores
    // nullopt in both.
    std::shared_ptr<Player> addPlayer(const std::string& name, const std::string& key,
                                      const std::string& guid,
                                      std::optional<std::string> track = std::nullopt,
                                      std::optional<std::int64_t> slide = std::nullopt) {
        auto player = DirectoryTest::addPlayer(name, key, guid);
        player->modifyData([&](PlayerData& record) {
            record.trackID = track;
            record.slideNumber = slide;
        });
        return player;
    }

    PeerSocket machineOne{"127.0.0.2"};
    PeerSocket machineTwo{"127.0.0.3"};
};

using Screens = std::vector<std::vector<std::string>>;

TEST_F(PushTest, FirstPushGoesAtTheEndOfTheTurnAndRequestsWithinTheWindowGoTogetherOnceEach) {
    auto left = addPlayer("Left", "A", "P1");
    auto right = addPlayer("Right", "B", "P1");
    auto far = addPlayer("Far", "A", "P2");
    link();

    // One edit reaching two players, each handing itself over.
    directory->updateGammaRateLimited(std::vector{left});
    directory->updateGammaRateLimited(std::vector{right});
    EXPECT_TRUE(updates(machineOne).empty()) << "the turn is not over";
    main.queue.runOneTurn();
    EXPECT_EQ(updates(machineOne), (Screens{{"A", "B"}})) << "one message for the turn, at once";
    // The window runs 1/60 s (about 16.7 ms) from the send. At 5 + 11.6 = 16.6 ms nothing has
    // gone; one 0.1 ms step later the held pushes go out. "right" was handed over twice but
    // appears once, and each machine gets one message with its own screens.
    main.clock.advance(Seconds(0.005));
    push({right});
    push({far, right, left});
    main.clock.advance(Seconds(0.0116));
    EXPECT_TRUE(updates(machineOne).empty());
    main.clock.advance(Seconds(0.0001));
    EXPECT_EQ(updates(machineOne), (Screens{{"A", "B"}})) << "the window's players in one message";
    EXPECT_EQ(updates(machineTwo), (Screens{{"A"}}));

    // 20 ms after the last send the window is over, so far's push leaves with its turn. An empty
    // hand-over then sends nothing, and a further second shows no repeat arriving.
    main.clock.advance(Seconds(0.020));
    push({far});
    EXPECT_EQ(updates(machineTwo), (Screens{{"A"}})) << "after the window a push goes at once";
    push({});
    main.clock.advance(Seconds(1));
    EXPECT_TRUE(updates(machineOne).empty());
    EXPECT_TRUE(updates(machineTwo).empty());
}

TEST_F(PushTest, ACuesStatesLeaveBeforeTheTurnThatPerformedItEnds) {
    auto left = addPlayer("Left", "A", "P1");
    auto far = addPlayer("Far", "A", "P2");
    // Slide "s2" sits at position 2 behind the cue mark "cue1", so going to the cue "cue1" puts
    // screen A on slide 2.
    auto composition = scene->groups().front()->composition();
    composition->insertCueMark("cue1", CueMarkState{}, 1, nullptr);
    composition->insertSlide("s2", SlideState{}, 2, nullptr);
    auto cue = scene->insertCue("cue1", "Go", 0, true, nullptr);
    link();

    // Whatever the queue holds before the turn's end (drawing, rows) runs after the states left.
    scene->goToCue(*cue);
    auto slides = [](const PeerSocket& machine) {
        std::vector<std::optional<std::int64_t>> found;
        for (const auto& update : payloadsOf<GTandrelMessage::StateUpdate>(machine.drain()))
            found.push_back(update.states.at("A").slideNumber);
        return found;
    };
    EXPECT_EQ(slides(machineOne), (std::vector<std::optional<std::int64_t>>{2}));
    EXPECT_EQ(slides(machineTwo), (std::vector<std::optional<std::int64_t>>{2}));
    main.queue.runOneTurn();
    EXPECT_TRUE(updates(machineOne).empty()) << "the turn's end sends them again";
}

TEST_F(PushTest, BroadcastPlayersOnTwoMachinesGetOneSetStateGroupedByEqualTrackAndSlide) {
    auto left = addPlayer("Left", "A", "P1", "/blank", 2);
    auto right = addPlayer("Right", "B", "P1", "/blank", 3);
    auto far = addPlayer("Far", "A", "P2", "/blank", 2);
    auto quiet = addPlayer("Quiet", "X", "P1", "/blank", 2); // not announced: no server
    link();
    for (const auto& player : {left, right, far, quiet})
        player->setWantsBroadcast(true);

    // The set-state goes to the players' port, which stands for the broadcast. left and far share
    // track "/blank" and slide 2, so they form one entry whose ids map guid to screen keys. right,
    // on slide 3, gets a second entry, and quiet has no server, so it is left out.
    push({left, right, far, quiet});
    auto sets = payloadsOf<GTandrelMessage::SetState>(playersPort.drain());
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].states.size(), 2u);
    using Ids = std::map<std::string, std::set<std::string>>;
    EXPECT_EQ(sets[0].states[0].ids, (Ids{{"P1", {"A"}}, {"P2", {"A"}}}));
    EXPECT_EQ(sets[0].states[0].state.trackID, "/blank");
    EXPECT_EQ(sets[0].states[0].state.slideNumber, 2);
    EXPECT_EQ(sets[0].states[0].state.seqrealm, processSequenceRealm());
    EXPECT_FALSE(sets[0].states[0].state.gamma) << "only track and slide go to the broadcast";
    EXPECT_EQ(sets[0].states[1].ids, (Ids{{"P1", {"B"}}}));
    EXPECT_EQ(sets[0].states[1].state.slideNumber, 3);
    // Every player that made it into the set-state loses its wish to be broadcast.
    EXPECT_FALSE(left->wantsBroadcast() || right->wantsBroadcast() || far->wantsBroadcast());
    EXPECT_TRUE(quiet->wantsBroadcast()) << "a player without server keeps its wish";
    EXPECT_EQ(updates(machineOne), (Screens{{"A", "B"}})) << "every machine still gets its state-update";
    EXPECT_EQ(updates(machineTwo), (Screens{{"A"}}));
}

TEST_F(PushTest, BroadcastPlayersOnOneMachineGetNoSetStateButLoseTheirWish) {
    auto left = addPlayer("Left", "A", "P1", "/blank", 2);
    auto right = addPlayer("Right", "B", "P1", "/blank", 2);
    link();
    left->setWantsBroadcast(true);
    right->setWantsBroadcast(true);
    push({left, right});
    // With both screens on guid P1 only one machine is involved, so no set-state is sent; the wish
    // is still cleared, and the machine gets its state-update.
    EXPECT_TRUE(payloadsOf<GTandrelMessage::SetState>(playersPort.drain()).empty());
    EXPECT_FALSE(left->wantsBroadcast() || right->wantsBroadcast());
    EXPECT_EQ(updates(machineOne), (Screens{{"A", "B"}}));
}

TEST_F(PushTest, FirstPlayerOfAScreenWinsAndUnlinkedPlayersAreLeftOut) {
    auto left = addPlayer("Left", "A", "P1");
    auto unlinked = addPlayer("Unlinked", "Z", "P9");
    link();
    // A second player of the same screen, as a list handed over may hold one.
    auto copy = Player::make(scene, left->data(), scene->groups().front());
    copy->setServer(left->server());
    settle();
    left->nextPlayerState().brightness = 0.25;
    copy->nextPlayerState().brightness = 0.75;
    // left comes first and wins screen A, so brightness 0.25 is sent and the copy's 0.75 is not.
    // unlinked has no server and is left out, leaving one entry.
    push({left, copy, unlinked});
    auto states = payloadsOf<GTandrelMessage::StateUpdate>(machineOne.drain());
    ASSERT_EQ(states.size(), 1u);
    ASSERT_EQ(states[0].states.size(), 1u);
    EXPECT_EQ(states[0].states.at("A").brightness, 0.25);
}

// Builds a single track "T" whose slides are named S1, S2, … in order, each with the given kind
// and media identifier.
CompositionFileData compositionWith(std::vector<std::pair<LayerKind, std::optional<std::string>>> slides) {
    SlideTrackData track{"T", "Track", {}};
    int number = 0;
    for (auto& [kind, media] : slides) {
        SlideData_v1 slide;
        slide._kind = kind;
        slide.identifier = "S" + std::to_string(++number);
        slide.mediaIdentifier = media;
        track.slides.push_back(slide);
    }
    return CompositionFileData{1, {}, std::vector{track}};
}

TEST_F(PushTest, FileMediaOfAPushedCompositionGoOutAsAddressesOfTheMediaServer) {
    auto left = addPlayer("Left", "A", "P1", "T", 4);
    link();
    // The eight slides cover both file kinds, four other kinds and a missing identifier, so each
    // rule of the media mapping gets checked.
    left->nextPlayerState().composition = compositionWith({
        {LayerKind::videoFile, "clip name.mov"},
        {LayerKind::imageFile, "still/100%.png"},
        {LayerKind::videoStream, "rtsp://camera/1"},
        {LayerKind::videoNDI, "STUDIO (Cam)"},
        {LayerKind::videoCapture, "F"},
        {LayerKind::blank, "left.mov"},
        {LayerKind::info, "info.mov"},
        {LayerKind::videoFile, std::nullopt},
    });
    // pushedMedia pushes, waits 20 ms so that no window is holding the state, and reads the media
    // identifiers of screen A's state on machine one.
    auto pushedMedia = [&] {
        push({left});
        main.clock.advance(Seconds(0.02));
        auto states = payloadsOf<GTandrelMessage::StateUpdate>(machineOne.drain());
        EXPECT_EQ(states.size(), 1u);
        const GScreenState& state = states.at(0).states.at("A");
        EXPECT_EQ(state.trackID, "T");
        EXPECT_EQ(state.slideNumber, 4);
        std::vector<std::optional<std::string>> media;
        for (const auto& slide : state.composition->tracks->at(0).slides)
            media.push_back(slide.mediaIdentifier);
        return media;
    };
    using Media = std::vector<std::optional<std::string>>;
    // By the address the player hears the controller at, not by a host name that may need mDNS, nor
    // by another interface's address, which would name each file twice.
    EXPECT_EQ(pushedMedia(), (Media{"http://192.0.2.7:48184/media/clip%20name.mov",
                                    "http://192.0.2.7:48184/media/still%2F100%25.png", "rtsp://camera/1",
                                    "STUDIO (Cam)", "F", "left.mov", "info.mov", std::nullopt}));
    EXPECT_EQ(left->nextPlayerState().composition->tracks->at(0).slides[0].mediaIdentifier, "clip name.mov")
        << "the player's own state keeps the file names";

    Scene::setCurrent(Scene::make(nullptr));
    // Once another scene is current, the pushed scene's file names go out as plain names.
    EXPECT_EQ(pushedMedia()[0], "clip name.mov") << "a scene that is no longer current sends names";
}

TEST_F(PushTest, LargeStateUpdateToOneMachineIsPostedWhileTheBroadcastStaysADatagram) {
    auto left = addPlayer("Left", "A", "P1", "T", 1);
    auto far = addPlayer("Far", "A", "P2", "T", 1);
    link();
    std::vector<std::pair<LayerKind, std::optional<std::string>>> slides;
    // Names that do not compress, so that the payload stays large in every format.
    for (int i = 0; i < 400; ++i)
        slides.emplace_back(LayerKind::videoFile, randomIdentifier(40) + ".mov");
    // 400 slides with 40-character random names make a payload too large to go as a datagram to
    // one machine.
    left->nextPlayerState().composition = compositionWith(slides);
    left->setWantsBroadcast(true);
    far->setWantsBroadcast(true);
    push({left, far});
    EXPECT_EQ(payloadsOf<GTandrelMessage::SetState>(playersPort.drain()).size(), 1u);
    // Machine one gets a state-update with A's stamps but no composition, while the full state is
    // posted by HTTP. The address is machine one's IP and socket port with the
    // "/Gtandrel/state-update" path. far carries no composition, so machine two gets its usual
    // datagram.
    const auto ahead = payloadsOf<GTandrelMessage::StateUpdate>(machineOne.drain());
    ASSERT_EQ(ahead.size(), 1u) << "the posted state's stamps, sent ahead of it";
    EXPECT_EQ(ahead[0].states.size(), 1u);
    EXPECT_FALSE(ahead[0].states.at("A").composition) << "its stamps alone";
    ASSERT_EQ(poster.requests.size(), 1u);
    EXPECT_EQ(poster.requests[0].url,
              "http://127.0.0.2:" + std::to_string(machineOne.address().port()) + "/Gtandrel/state-update");
    EXPECT_EQ(updates(machineTwo), (Screens{{"A"}}));
}

TEST_F(PushTest, APushWaitingWhenAPopUpOpensCarriesNoneOfTheItemsThePointerPasses) {
    auto left = addPlayer("Left", "A", "P1", "T", 1);
    left->modifyData(
        [](PlayerData& record) { record.capabilities = Player::takesCompositionStateCapability; });
    link();
    auto composition = scene->groups().front()->composition();
    ASSERT_TRUE(composition->insertOverlayLayer("Glass", LayerState{}, 0, nullptr));
    auto layer = composition->overlayLayers().at("Glass");
    settle();
    std::vector<GScreenState> sent;
    auto arrive = [&] {
        main.queue.drain();
        for (const auto& update : payloadsOf<GTandrelMessage::StateUpdate>(machineOne.drain()))
            sent.push_back(update.states.at("A"));
    };
    layer->modifyNew([](LayerState& state) { state.alpha = 0.5; });
    arrive();
    ASSERT_EQ(sent.size(), 1u) << "the first edit goes at once";
    // The next edit within the 1/60 s waits in the directory when the blend mode pop-up opens.
    layer->modifyNew([](LayerState& state) { state.alpha = 0.6; });
    arrive();
    ASSERT_EQ(sent.size(), 1u);
    // Suspending stands for the pop-up opening. The multiply blend set while suspended must never
    // leave. The blend is reset before resuming, and screen is chosen afterwards.
    scene->suspendPlayerUpdates();
    layer->modifyNew([](LayerState& state) { state.blend = LayerBlending::multiply; }); // passed over
    arrive();
    main.clock.advance(Seconds(0.02));
    arrive();
    layer->modifyNew([](LayerState& state) { state.blend.reset(); });
    scene->resumePlayerUpdates();
    layer->modifyNew([](LayerState& state) { state.blend = LayerBlending::screen; }); // chosen
    // Three 20 ms rounds each outlast the 1/60 s window, so any push still waiting is sent.
    for (int round = 0; round < 3; ++round) {
        main.clock.advance(Seconds(0.02));
        arrive();
    }

    // The overlay's state in each state sent, where one carries it.
    std::vector<LayerState> glass;
    for (const auto& state : sent)
        if (state.compstate && state.compstate->overlay && state.compstate->overlay->contains("Glass"))
            glass.push_back(state.compstate->overlay->at("Glass"));
    // At least the first edit and the push after resuming carry the overlay. None may show
    // multiply, and the last must hold both the chosen blend and the alpha of the edit held during
    // the pop-up.
    ASSERT_GE(glass.size(), 2u);
    for (const auto& overlay : glass)
        EXPECT_NE(overlay.blend, LayerBlending::multiply) << "a passed-over item reached the screen";
    EXPECT_EQ(glass.back().blend, LayerBlending::screen);
    EXPECT_EQ(glass.back().alpha, 0.6) << "the edit held with the menu still goes";
}

TEST_F(PushTest, NothingGoesOutWithoutAnEndpoint) {
    auto left = addPlayer("Left", "A", "P1", "/blank", 2);
    auto far = addPlayer("Far", "A", "P2", "/blank", 2);
    link();
    auto leftServer = left->server();
    auto farServer = far->server();
    // Stopping unlinks the players, so their servers are restored by hand. With servers and
    // broadcast wishes in place, only the missing endpoint keeps sendPlayerStates from sending.
    directory->stop();
    left->setServer(leftServer);
    far->setServer(farServer);
    left->setWantsBroadcast(true);
    far->setWantsBroadcast(true);
    directory->sendPlayerStates({left, far});
    EXPECT_TRUE(left->wantsBroadcast()) << "no mark is cleared";
    EXPECT_TRUE(updates(machineOne).empty());
}

} // namespace
} // namespace tandrel::testing
