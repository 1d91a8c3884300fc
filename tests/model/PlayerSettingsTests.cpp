// Player item settings: the inheritance rules that combine a player's own values with its group's,
// the setters' change keys, change test, group-first writes and undo (which restores the own
// optional value), and the values a group shows from its players.

#include "SceneFixture.h"

#include "model/PushRateLimiter.h"

#include <gmock/gmock.h>

#include <functional>

namespace tandrel {
namespace {

// Each test starts from the main group holding two players, A and B; settle() runs their insertion
// pushes and then clears the recording directory, so the pushes a test checks are only its own.
class PlayerSettingsTest : public SceneFixture {
protected:
    PlayerSettingsTest() {
        group = mainGroup();
        player = addPlayer("A");
        other = addPlayer("B");
        settle();
    }

    // modifyData writes the stored record directly. The tests use it to set up inheritance without
    // going through the public setters, whose change keys, change test and undo are covered in
    // later tests.
    void setGroup(const std::function<void(PlayerData&)>& edit) { group->modifyData(edit); }
    void setPlayer(const std::function<void(PlayerData&)>& edit) { player->modifyData(edit); }

    std::shared_ptr<PlayerGroup> group;
    std::shared_ptr<Player> player;
    std::shared_ptr<Player> other;
};

// Offsets add: temperature -5 + 10 = 5, and video delay 40 + 10 = 50. Saturation is combined by
// adding deviations from one: 1 + (0.9 - 1) + (1.2 - 1) = 1.1. Contrast comes from the group
// alone, because the player leaves it unset.
TEST_F(PlayerSettingsTest, OffsetsAddUpAndDeviationsFromOneAddUp) {
    setGroup([](PlayerData& r) {
        r.temp = -5;
        r.saturation = 0.9;
        r.contrast = 1.5;
        r.videoDelay = 40;
    });
    setPlayer([](PlayerData& r) {
        r.temp = 10;
        r.saturation = 1.2;
        r.videoDelay = 10;
    });
    EXPECT_DOUBLE_EQ(player->effectiveTemperature(), 5);
    EXPECT_DOUBLE_EQ(player->effectiveSaturation(), 1.1);
    EXPECT_DOUBLE_EQ(player->effectiveContrast(), 1.5);
    EXPECT_EQ(player->effectiveVideoDelay(), 50);
    // B sets no temperature of its own, so it takes the group's -5 unchanged.
    EXPECT_DOUBLE_EQ(other->effectiveTemperature(), -5);
    // With neither side holding a saturation, the result is the neutral 1.0. The tint, which is
    // never set on the group, is the neutral 0.
    setGroup([](PlayerData& r) { r.saturation.reset(); });
    setPlayer([](PlayerData& r) { r.saturation.reset(); });
    EXPECT_DOUBLE_EQ(player->effectiveSaturation(), 1.0);
    EXPECT_DOUBLE_EQ(group->effectiveTint(), 0);
}

// Margins, skew and grid are not combined. They come whole from whichever item supplies the layout
// or slicing mode that is in effect.
TEST_F(PlayerSettingsTest, MarginsSkewAndGridComeFromTheItemThatSetsTheLayout) {
    const PlayerMargin m{0.1, 0.2, 0.1, 0.2};
    const PlayerMargin n{0.3, 0.3, 0.3, 0.3};
    setGroup([&](PlayerData& r) {
        r.layout = CanvasLayout::marginBox;
        r.margins = m;
    });
    // The player's own margins n are ignored here, because the player sets no layout; layout and
    // margins both come from the group.
    setPlayer([&](PlayerData& r) { r.margins = n; });
    EXPECT_EQ(player->effectiveMargins(), m);
    EXPECT_EQ(player->effectiveLayout(), CanvasLayout::marginBox);
    // Once the player sets the layout itself, its margins come from the player too. Having none,
    // they fall back to the default PlayerMargin{} rather than the group's m.
    setPlayer([](PlayerData& r) {
        r.layout = CanvasLayout::marginBox;
        r.margins.reset();
    });
    EXPECT_EQ(player->effectiveMargins(), PlayerMargin{});
    // A group whose layout is fillScreen answers no margins and no skew at all, rather than
    // default values.
    setGroup([](PlayerData& r) { r.layout = CanvasLayout::fillScreen; });
    EXPECT_EQ(group->effectiveMargins(), std::nullopt);
    EXPECT_EQ(group->effectiveSkew(), std::nullopt);
    // A group in skewBox layout with no skew gives its inheriting players the default
    // LayerPlane{}.
    setGroup([](PlayerData& r) {
        r.layout = CanvasLayout::skewBox;
        r.skew.reset();
    });
    EXPECT_EQ(other->effectiveSkew(), LayerPlane{});

    const SliceGrid grid{2, 2, 0.1, 0};
    // The player's own "no slicing" keeps its grid from taking effect, so the effective grid is
    // the default.
    setPlayer([&](PlayerData& r) {
        r.slice = ScreenSlicing::no;
        r.grid = grid;
    });
    EXPECT_EQ(player->effectiveGrid(), SliceGrid{});
    // B has no slicing of its own, so it takes both the grid mode and the grid from the group.
    setGroup([&](PlayerData& r) {
        r.slice = ScreenSlicing::grid;
        r.grid = grid;
    });
    EXPECT_EQ(other->effectiveGrid(), grid);
    EXPECT_EQ(other->effectiveSlicing(), ScreenSlicing::grid);
}

// Radius and border travel with the blur type, so they come from the item whose blur type is in
// effect.
TEST_F(PlayerSettingsTest, BlurRadiusAndBorderFollowTheItemThatSetsTheBlurType) {
    setGroup([](PlayerData& r) {
        r.blurType = BlurType::lens;
        r.blurRadius = 10;
        r.blurBorder = BlurBorder::transparent;
    });
    // Inheriting the group's lens blur brings its radius and border.
    EXPECT_EQ(other->effectiveBlurType(), BlurType::lens);
    EXPECT_DOUBLE_EQ(other->effectiveBlurRadius(), 10);
    EXPECT_EQ(other->effectiveBlurBorder(), BlurBorder::transparent);
    // A player's own "no blur" is no blur at all.
    player->setBlurType(BlurType::no);
    // On the wire, the player's "no blur" is sent as a zero radius, while the blur type sent is
    // still the inherited lens.
    EXPECT_DOUBLE_EQ(player->effectiveBlurRadius(), 0);
    EXPECT_EQ(player->nextPlayerState().blurRadius, 0.0);
    EXPECT_EQ(player->nextPlayerState().blurType, BlurType_v1::lens);
    // B has had no change of its own, so prepareNextState() is called to build its state from the
    // group's radius before that state is read.
    other->prepareNextState();
    EXPECT_EQ(other->nextPlayerState().blurRadius, 10.0);
    // Its own fog with its own radius and no border of its own.
    player->setBlurType(BlurType::fog);
    player->setBlurRadius(4);
    EXPECT_DOUBLE_EQ(player->effectiveBlurRadius(), 4);
    // The border falls back to stretch and not to the group's transparent, because the blur type
    // now comes from the player.
    EXPECT_EQ(player->effectiveBlurBorder(), BlurBorder::stretch);
    EXPECT_EQ(player->nextPlayerState().blurType, BlurType_v1::fog);
}

// A group with players answers a value only when all its players agree, and nullopt when they
// differ. A group with no players answers from its own record.
TEST_F(PlayerSettingsTest, AGroupAnswersItsPlayersCommonRefreshRateModesAndMute) {
    EXPECT_EQ(group->effectiveRefreshRate(), RefreshRate::default_);
    setPlayer([](PlayerData& r) { r.refreshRate = RefreshRate::fps60; });
    EXPECT_EQ(group->effectiveRefreshRate(), std::nullopt);
    other->modifyData([](PlayerData& r) { r.refreshRate = RefreshRate::fps60; });
    EXPECT_EQ(group->effectiveRefreshRate(), RefreshRate::fps60);
    auto empty = addGroup("Empty");
    empty->modifyData([](PlayerData& r) { r.refreshRate = RefreshRate::fps50; });
    EXPECT_EQ(empty->effectiveRefreshRate(), RefreshRate::fps50);

    const DisplayMode a{3840, 2160, 60, 0, 3840, 2160};
    const DisplayMode b{1920, 1080, 60, 0, 1920, 1080};
    const DisplayMode c{1280, 720, 50, 0, 1280, 720};
    // Display modes: no lists give nullopt. Lists {c,b,a} and {b,c} give their sorted intersection
    // {b,c}. Disjoint lists {a} and {b,c} give an empty list, which differs from nullopt.
    EXPECT_EQ(group->availableModes(), std::nullopt);
    setPlayer([&](PlayerData& r) { r.availableModes = std::vector{c, b, a}; });
    other->modifyData([&](PlayerData& r) { r.availableModes = std::vector{b, c}; });
    std::vector<DisplayMode> sorted{b, c};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(group->availableModes(), sorted);
    other->modifyData([&](PlayerData& r) { r.availableModes = std::vector{a}; });
    setPlayer([&](PlayerData& r) { r.availableModes = std::vector{b, c}; });
    EXPECT_EQ(group->availableModes(), std::vector<DisplayMode>{});

    setPlayer([&](PlayerData& r) { r.displayMode = b; });
    EXPECT_EQ(group->commonDisplayMode(), std::nullopt);
    other->modifyData([&](PlayerData& r) { r.displayMode = b; });
    EXPECT_EQ(group->commonDisplayMode(), b);

    // The group is muted only when every player is. The empty group answers false, not its record.
    setPlayer([](PlayerData& r) { r.mute = true; });
    EXPECT_FALSE(group->mute());
    other->modifyData([](PlayerData& r) { r.mute = true; });
    EXPECT_TRUE(group->mute());
    EXPECT_FALSE(empty->mute());
}

TEST_F(PlayerSettingsTest, FallbacksOfTheScreenSettingsAndOrientationSent) {
    // Defaults with nothing set: screen brightness 0.5, brightness not applied, auto dim on.
    EXPECT_DOUBLE_EQ(player->screenBrightness(), 0.5);
    EXPECT_FALSE(player->screenBrightnessApply());
    EXPECT_TRUE(player->autoDim());
    setGroup([](PlayerData& r) {
        r.screenBrightness = 0.8;
        r.autoDim = false;
    });
    EXPECT_DOUBLE_EQ(player->screenBrightness(), 0.8);
    // When A and B both inherit the group's false, the group answers false. Once A sets true they
    // disagree, so the group answers nullopt.
    EXPECT_EQ(group->effectiveAutoDim(), false);
    setPlayer([](PlayerData& r) { r.autoDim = true; });
    EXPECT_EQ(group->effectiveAutoDim(), std::nullopt);

    // With no orientation options anywhere, 0 is sent. The group's two mirror flags give 3. The
    // player's own single horizontal mirror replaces the group's set instead of adding to it,
    // giving 1 and upMirrored.
    EXPECT_EQ(player->orientationToSend(), 0);
    setGroup([](PlayerData& r) {
        r.orient =
            OrientationOptions{OrientationOptions::horizontalMirror, OrientationOptions::verticalMirror};
    });
    EXPECT_EQ(player->orientationToSend(), 3);
    setPlayer([](PlayerData& r) { r.orient = OrientationOptions{OrientationOptions::horizontalMirror}; });
    EXPECT_EQ(player->orientationToSend(), 1);
    EXPECT_EQ(player->orientation(), ImageOrientation::upMirrored);
}

TEST_F(PlayerSettingsTest, EveryOptionSetIsSentAsTheOneValueOfItsPicture) {
    // Options 0 to 15 give the orientations up, upMirrored, downMirrored, down, right,
    // rightMirrored, leftMirrored, left, left, leftMirrored, rightMirrored, right, down,
    // downMirrored, upMirrored, up; each orientation has one value on the wire.
    const std::int64_t sent[16] = {0, 1, 2, 3, 4, 10, 6, 8, 8, 6, 10, 4, 3, 2, 1, 0};
    // Each of the 16 four-flag sets is checked against the sent table. The same set is then
    // checked again with an extra bit set, which must send the same value.
    for (std::int64_t options = 0; options < 16; ++options) {
        setPlayer([&](PlayerData& r) { r.orient = OrientationOptions(options); });
        EXPECT_EQ(player->orientationToSend(), sent[options]) << options;
        // Bits beyond the four flags change nothing.
        setPlayer([&](PlayerData& r) { r.orient = OrientationOptions(options | 16); });
        EXPECT_EQ(player->orientationToSend(), sent[options]) << options;
    }
}

// The player's curve is combined with its group's. The player keeps its own blending mode, and
// channels that neither side set stay at their defaults.
TEST_F(PlayerSettingsTest, TheGroupCurveCombinesIntoThePlayersCurve) {
    GammaCurve own;
    own.blendingMode = GammaBlendingMode::absolute;
    own.red = {0.1f, 1.2f, 0.9f};
    setPlayer([&](PlayerData& r) { r.gamma = own; });
    // A neutral group curve changes nothing (up to float rounding).
    const GammaCurve unchanged = player->combinedGamma();
    EXPECT_EQ(unchanged.blendingMode, GammaBlendingMode::absolute);
    EXPECT_FLOAT_EQ(unchanged.red.black, 0.1f);
    EXPECT_FLOAT_EQ(unchanged.red.middle, 1.2f);
    EXPECT_FLOAT_EQ(unchanged.red.white, 0.9f);
    EXPECT_EQ(unchanged.master, GammaValues{});
    GammaCurve groupCurve;
    groupCurve.red = {0.5f, 1.1f, 0.5f};
    setGroup([&](PlayerData& r) { r.gamma = groupCurve; });
    // The player's red (black 0.1, middle 1.2, white 0.9) combined with the group's red (0.5, 1.1,
    // 0.5) gives black 0.55, middle 1.3 and white 0.45.
    GammaCurve combined = player->combinedGamma();
    EXPECT_EQ(combined.blendingMode, GammaBlendingMode::absolute);
    EXPECT_FLOAT_EQ(combined.red.white, 0.45f);
    EXPECT_FLOAT_EQ(combined.red.middle, 1.3f);
    EXPECT_FLOAT_EQ(combined.red.black, 0.55f);
    EXPECT_EQ(combined.green, GammaValues{});
}

// Each setter is checked on its own: settle() clears the directory before each case, so lastPush()
// is that setter's push.
TEST_F(PlayerSettingsTest, EachSetterReportsItsChangeKeyAndWritesItsField) {
    struct Case {
        std::function<void()> set;
        std::string key;
        std::function<bool(const GScreenState&)> written;
    };
    const Case cases[] = {
        {[&] { player->setTemperature(10); }, "player.temperatureShift",
         [](auto& s) { return s.temp == 10.0; }},
        {[&] { player->setTint(-3); }, "player.tintShift", [](auto& s) { return s.tint == -3.0; }},
        {[&] { player->setSaturation(1.2); }, "player.saturation",
         [](auto& s) { return s.saturation == 1.2; }},
        {[&] { player->setBrightness(0.1); }, "player.brightness",
         [](auto& s) { return s.brightness == 0.1; }},
        {[&] { player->setContrast(0.8); }, "player.contrast", [](auto& s) { return s.contrast == 0.8; }},
        {[&] { player->setVibrance(0.2); }, "player.vibrance", [](auto& s) { return s.vibrance == 0.2; }},
        {[&] { player->setVideoDelay(33); }, "player.videoDelay", [](auto& s) { return s.videoDelay == 33; }},
        {[&] { player->setBlurType(BlurType::fog); }, "player.blurType",
         [](auto& s) { return s.blurType == BlurType_v1::fog; }},
        {[&] { player->setBlurRadius(3); }, "player.blurRadius", [](auto& s) { return s.blurRadius == 3.0; }},
        {[&] { player->setBlurBorder(BlurBorder::transparent); }, "player.blurBorder",
         [](auto& s) { return s.blurBorder == BlurBorder::transparent; }},
        {[&] { player->setRefreshRate(RefreshRate::fps50); }, "player.refreshRate",
         [](auto& s) { return s.refreshRate == RefreshRate::fps50; }},
        {[&] {
             player->setDisplayMode(DisplayMode{1920, 1080, 60, 0, 1920, 1080});
         },
         "player.displayMode", [](auto& s) { return s.displayMode.has_value(); }},
        {[&] { player->setScreenBrightness(0.7); }, "player.screenBrightness",
         [](auto& s) { return s.screenBrightness == 0.7; }},
        {[&] { player->setScreenBrightnessApply(true); }, "player.playerBrightnessApply",
         [](auto& s) { return s.screenBrightnessApply == true; }},
        {[&] { player->setAutoDim(false); }, "player.autoDim", [](auto& s) { return s.autoDim == false; }},
        {[&] { player->setMute(true); }, "player.mute", [](auto& s) { return s.mute == true; }},
    };
    for (const auto& c : cases) {
        settle();
        c.set();
        ASSERT_FALSE(directory->batches.empty()) << c.key;
        const auto& push = directory->lastPush();
        EXPECT_EQ(push.player, player->identifier());
        EXPECT_EQ(push.reason, c.key);
        EXPECT_TRUE(c.written(push.state)) << c.key;
        // Only a mute change is pushed as a broadcast.
        EXPECT_EQ(push.broadcast, c.key == "player.mute") << c.key;
        // A set seqclock marks that the player is asked to acknowledge the state.
        EXPECT_TRUE(push.state.seqclock.has_value()) << c.key; // asks for acknowledgement
    }
}

// Setting a value equal to the stored one is dropped by setTemperature: it registers no undo and,
// even after a full second, sends no push. setRefreshRate has no such test, so it still registers
// undo and pushes once.
TEST_F(PlayerSettingsTest, AnUnchangedValueIsSkippedOnlyBySettersWithAChangeTest) {
    player->setTemperature(2);
    settle();
    // removeAllActions() is called so that canUndo() reflects only the second setter call.
    undo().removeAllActions();
    player->setTemperature(2);
    EXPECT_FALSE(undo().canUndo());
    main.clock.advance(Seconds(1));
    EXPECT_TRUE(directory->batches.empty());

    player->setRefreshRate(RefreshRate::fps60);
    settle();
    undo().removeAllActions();
    player->setRefreshRate(RefreshRate::fps60);
    EXPECT_TRUE(undo().canUndo());
    EXPECT_EQ(directory->pushCount(), 1u);
}

// Undo puts back the player's own optional value, here none, and not the effective value. So after
// undo the player inherits the group's -5 again instead of keeping -2.
TEST_F(PlayerSettingsTest, UndoRestoresTheOwnOptionalValueSoInheritingPlayersInheritAgain) {
    setGroup([](PlayerData& r) { r.temp = -5; });
    player->setTemperature(3);
    EXPECT_DOUBLE_EQ(player->effectiveTemperature(), -2);
    undo().undo();
    EXPECT_FALSE(player->data().temp.has_value());
    EXPECT_DOUBLE_EQ(player->effectiveTemperature(), -5);
    undo().redo();
    EXPECT_EQ(player->data().temp, 3.0);
}

TEST_F(PlayerSettingsTest, AGroupWriteSetsEveryPlayerAndOneUndoRestoresEach) {
    // Draining the queue closes B's own undo step, so the group write below becomes a separate
    // step.
    other->setScreenBrightness(0.2);
    main.queue.drain(); // its own undo step
    // One group write sets the value on the group and on every player. Undoing it restores each
    // player's earlier own value: none for A and 0.2 for B.
    group->setScreenBrightness(0.7);
    EXPECT_EQ(group->data().screenBrightness, 0.7);
    EXPECT_EQ(player->data().screenBrightness, 0.7);
    EXPECT_EQ(other->data().screenBrightness, 0.7);
    undo().undo();
    EXPECT_FALSE(group->data().screenBrightness.has_value());
    EXPECT_FALSE(player->data().screenBrightness.has_value());
    EXPECT_EQ(other->data().screenBrightness, 0.2);
    undo().redo();
    EXPECT_EQ(player->data().screenBrightness, 0.7);
    EXPECT_EQ(other->data().screenBrightness, 0.7);
    EXPECT_EQ(group->data().screenBrightness, 0.7);
}

// Inside one scene change, both group edits are merged: each player is pushed once, with the key
// of the first change, and a state that holds both values.
TEST_F(PlayerSettingsTest, InsideOneLevelTwoChangesPushEachPlayerOnceWithTheFirstKey) {
    performSceneChange(*group->composition(), [&] {
        group->setSaturation(1.3);
        group->setContrast(0.7);
    });
    EXPECT_THAT(directory->pushedPlayers(),
                ::testing::UnorderedElementsAre(player->identifier(), other->identifier()));
    for (const auto& push : directory->batches.front().pushes) {
        EXPECT_EQ(push.reason, "player.saturation");
        EXPECT_EQ(push.state.saturation, 1.3);
        EXPECT_EQ(push.state.contrast, 0.7);
    }
}

// A group setting play state writes it into each player and marks the players for broadcast. The
// group's own record takes the players' common value only after settle() runs the deferred
// refresh.
TEST_F(PlayerSettingsTest, AGroupStoresWhatItShowsFromItsPlayers) {
    group->setIsPlaying(false);
    EXPECT_EQ(player->data().playing, false);
    EXPECT_TRUE(player->wantsBroadcast());
    settle();
    EXPECT_EQ(group->data().playing, false);
    player->setMute(true);
    other->setMute(true);
    settle();
    EXPECT_EQ(group->data().mute, true);
    // The group shows a track only when all players share it: with one player on "/blank" it
    // answers "", and with both it answers "/blank".
    other->setTrackID("/blank");
    EXPECT_EQ(group->trackID(), "");
    player->setTrackID("/blank");
    EXPECT_EQ(group->trackID(), "/blank");
    // Setting a slide with no seek clears the track, both in the next player state and in the
    // group. Seeking afterwards keeps slide 3.
    group->setSlide(3, std::nullopt);
    EXPECT_EQ(player->data().slideNumber, 3);
    EXPECT_EQ(player->nextPlayerState().slideNumber, 3);
    EXPECT_EQ(player->nextPlayerState().trackID, "");
    EXPECT_EQ(group->trackID(), "");
    group->setSlide(std::nullopt, 12.5);
    EXPECT_EQ(other->nextPlayerState().seek, 12.5);
    EXPECT_EQ(other->nextPlayerState().slideNumber, 3);
}

TEST_F(PlayerSettingsTest, CommandsGoOutOnceEachAndLayerSeeksReplaceEachOther) {
    // Commands sent twice are kept in a set, so each goes out once. The push reason names the
    // command.
    player->sendCommand("/continueLoading");
    player->sendCommand("/continueLoading");
    EXPECT_EQ(player->nextPlayerState().run, (std::set<std::string>{"/continueLoading"}));
    EXPECT_EQ(player->lastPushReason(), "player.sendCommand(/continueLoading)");
    // A later seek for the same layer replaces the earlier one (L1 ends at 4). The L2 call, whose
    // last argument is true, leaves no entry in B's layers.
    group->setLayer("L1", 2, false);
    group->setLayer("L1", 4, false);
    group->setLayer("L2", 1, true);
    ASSERT_TRUE(other->nextPlayerState().layers.has_value());
    EXPECT_EQ(other->nextPlayerState().layers->size(), 1u);
    EXPECT_EQ(other->nextPlayerState().layers->at("L1").seek, 4.0);
}

TEST_F(PlayerSettingsTest, AGroupPushesItsPlayersAndAnswersTheirContentAndProfile) {
    // The push is sent only after one limiter interval has passed. It reaches both players in
    // group order and carries the given reason, with each state naming its own player as screenID.
    group->pushPlayers(false, true, "gamma.editor");
    main.clock.advance(PushRateLimiter::defaultInterval);
    EXPECT_THAT(directory->pushedPlayers(),
                ::testing::ElementsAre(player->identifier(), other->identifier()));
    EXPECT_EQ(directory->lastPush().reason, "gamma.editor");
    EXPECT_EQ(directory->lastPush().state.screenID, other->identifier());

    // A player answers nullopt for content modes. The group answers true for transparent and false
    // for colorTargets until one of its players uses colorTargets.
    EXPECT_EQ(player->usesContentMode(ContentMode::colorTargets), std::nullopt);
    EXPECT_EQ(group->usesContentMode(ContentMode::transparent), true);
    EXPECT_EQ(group->usesContentMode(ContentMode::colorTargets), false);
    other->modifyData([](PlayerData& r) { r.content = ContentMode::colorTargets; });
    EXPECT_EQ(group->usesContentMode(ContentMode::colorTargets), true);

    setPlayer([](PlayerData& r) { r.profile = "iPadPlayer"; });
    EXPECT_EQ(player->profile(), Profile::iPadPlayer);
    // A profile name that matches no Profile reads as nullopt.
    setPlayer([](PlayerData& r) { r.profile = "toaster"; });
    EXPECT_EQ(player->profile(), std::nullopt);
}

} // namespace
} // namespace tandrel
