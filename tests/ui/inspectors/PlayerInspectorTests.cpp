// The player inspector without widgets: what it shows of no selection, a group and a screen (own,
// effective, inherited and common values, geometry in the player's pixels, sections by kind of
// player), and what its controls store: the undo step each makes, the values inherited edits
// store, the margin keys, the orientation steps, renaming, commands and the network link.

#include "ui/editing/PlayerSettingSetters.h"
#include "ui/inspectors/PlayerInspectorActions.h"
#include "ui/inspectors/PlayerInspectorState.h"

#include "model/SceneFixture.h"
#include "model/records/RefreshRate.h"

namespace tandrel {
namespace {

// Fixture with the main group and one player, "Left", in it; the history is cleared after settling
// so each test counts only its own steps.
class PlayerInspectorTest : public SceneFixture {
protected:
    PlayerInspectorTest() {
        group = mainGroup();
        player = addPlayer("Left");
        settle();
        undo().removeAllActions();
    }

    PlayerInspectorState state(const std::shared_ptr<PlayerItem>& item) const {
        return PlayerInspectorPresenter::state(item.get());
    }
    PlayerInspectorActions on(std::shared_ptr<PlayerItem> item) const { return PlayerInspectorActions(item); }
    // Ends the main-queue turn, which closes the undo step.
    void endTurn() { main.queue.drain(); }
    // Counts steps by undoing all of them and then redoing the same number, so the history and the
    // model are left as they were. The turn is ended first so that a step still open is closed and
    // counted.
    int undoSteps() {
        endTurn();
        int steps = 0;
        while (undo().canUndo()) {
            undo().undo();
            ++steps;
        }
        for (int step = 0; step < steps; ++step)
            undo().redo();
        return steps;
    }

    std::shared_ptr<PlayerGroup> group;
    std::shared_ptr<Player> player;
};

TEST_F(PlayerInspectorTest, NoSelectionShowsEveryRowEmpty) {
    const auto shown = PlayerInspectorPresenter::state(nullptr);
    EXPECT_FALSE(shown.showsItem);
    EXPECT_FALSE(shown.nameEnabled);
    EXPECT_EQ(shown.name, "--");
    // With nothing selected, each pop-up selects the inherit item and names a default value.
    for (const auto& popUp : {shown.layout, shown.slice, shown.fillMode, shown.orientation, shown.blurType}) {
        EXPECT_EQ(popUp.selectedTag, inheritTag);
        EXPECT_TRUE(popUp.inheritItem.title.starts_with("Default (")) << popUp.inheritItem.title;
    }
    EXPECT_EQ(shown.layout.inheritItem.title, "Default (Fill Screen)");
    EXPECT_EQ(shown.orientation.inheritItem.title, "Default (Up)");
    // Index 2 of this array is the saturation shown, as the later colour tests read it.
    EXPECT_EQ(shown.color, (std::array<double, 6>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(shown.screenBrightness, 1);
    EXPECT_EQ(shown.playSymbol, "play.fill");
    EXPECT_EQ(shown.displayModeLabel, "--");
    EXPECT_FALSE(shown.renderingSize);
    EXPECT_FALSE(shown.rectBox.shown);
    EXPECT_EQ(shown.rectBox.values, std::vector<double>(4, 0));
    EXPECT_FALSE(shown.gammaEnabled);
}

TEST_F(PlayerInspectorTest, AGroupShowsDefaultsAndItsScreensWhatTheyInherit) {
    const auto ofGroup = state(group);
    EXPECT_TRUE(ofGroup.isGroup);
    EXPECT_FALSE(ofGroup.associationShown);
    EXPECT_EQ(ofGroup.layout.inheritItem.title, "Default (Fill Screen)");
    EXPECT_EQ(ofGroup.blurType.inheritItem.title, "Default (None)");

    // Gives the group its own layout, orientation, blur type and saturation, leaving the player's
    // unset, so the player shows them as inherited.
    setPlayerValue(*group, playerProperties::layout, CanvasLayout::marginBox, {});
    setPlayerValue(*group, playerProperties::orientation, storedOrientation(ImageOrientation::right), {});
    group->setBlurType(BlurType::lens);
    group->setSaturation(1.2);
    const auto ofPlayer = state(player);
    EXPECT_TRUE(ofPlayer.associationShown);
    EXPECT_EQ(ofPlayer.layout.selectedTag, inheritTag);
    EXPECT_EQ(ofPlayer.layout.inheritItem.title, "Inherited (Margin Box)");
    EXPECT_EQ(ofPlayer.orientation.inheritItem.title, "Inherited (Right)");
    EXPECT_EQ(ofPlayer.blurType.inheritItem.title, "Inherited (Lens)");
    EXPECT_FALSE(ofPlayer.blurControlsShown); // its own blur type is unset
    // The player shows the group's 1.2 saturation as its own colour row.
    EXPECT_DOUBLE_EQ(ofPlayer.color[2], 1.2);
    EXPECT_TRUE(ofPlayer.colorActive);
    // The group's own marginBox layout selects tag 1 in its own pop-up.
    EXPECT_EQ(state(group).layout.selectedTag, 1);
}

TEST_F(PlayerInspectorTest, GeometryShowsInThePlayersOwnPixels) {
    // On a 1920×1080 screen, 0.1 margins give a box at x = 192, y = 108 with width 1920 × 0.8 =
    // 1536 and height 1080 × 0.8 = 864. The 2 × 3 grid shows as columns 3, rows 2, a horizontal
    // gap of 0.01 × 1920 = 19.2 pixels and a vertical gap of 0.
    player->modifyData([](PlayerData& record) {
        record.measuredScreenSize = std::vector<std::int64_t>{1920, 1080};
        record.renderStack = "GL";
        record.layout = CanvasLayout::marginBox;
        record.margins = PlayerMargin{0.1, 0.1, 0.1, 0.1};
        record.slice = ScreenSlicing::grid;
        record.grid = SliceGrid{.rows = 2, .cols = 3, .hGap = 0.01, .vGap = 0};
    });
    const auto shown = state(player);
    EXPECT_TRUE(shown.rectBox.shown);
    ASSERT_EQ(shown.rectBox.values.size(), 4u);
    const double box[] = {192, 108, 1536, 864};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(shown.rectBox.values[i], box[i], 1e-9);
    EXPECT_FALSE(shown.skewBox.shown);
    EXPECT_TRUE(shown.sliceGrid.shown);
    const double grid[] = {3, 2, 19.2, 0};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(shown.sliceGrid.values[i], grid[i], 1e-9);
    EXPECT_EQ(shown.margins, (std::array<double, 4>{0.1, 0.1, 0.1, 0.1}));
    // The rendering size joins the measured width and height with the render stack.
    EXPECT_EQ(shown.renderingSize, "1920×1080 (GL)");
}

TEST_F(PlayerInspectorTest, RefreshRatesShowByProfileAndCommonValue) {
    // Index 0 of this list is Default; there is no 25 Hz entry.
    EXPECT_EQ(
        PlayerInspectorMenus::refreshRates(),
        (std::vector<std::string>{"Default", "60 Hz", "59.94 Hz", "50 Hz", "24 Hz", "23.98 Hz", "Auto"}));
    player->modifyData([](PlayerData& record) { record.profile = "appleTVPlayer"; });
    auto shown = state(player);
    EXPECT_TRUE(shown.displaySectionShown);
    EXPECT_TRUE(shown.refreshRateShown);
    EXPECT_FALSE(shown.displayModesShown);
    EXPECT_EQ(shown.refreshRateIndex, 0);

    // 25 Hz has no entry in the menu, so the pop-up selects index -1 and the row is shown as
    // active.
    player->setRefreshRate(RefreshRate::fps25);
    shown = state(player);
    EXPECT_EQ(shown.refreshRateIndex, -1);
    EXPECT_TRUE(shown.displayActive);

    // With two players at 60 and 50 Hz the group has no common value: index -1, not active, and no
    // warning.
    auto second = addPlayer("Right", group, PlayerData{.profile = "appleTVPlayer"});
    player->setRefreshRate(RefreshRate::fps60);
    second->setRefreshRate(RefreshRate::fps50);
    shown = state(group);
    EXPECT_EQ(shown.refreshRateIndex, -1);
    EXPECT_FALSE(shown.displayActive);
    EXPECT_FALSE(shown.refreshRateWarningShown);
}

TEST_F(PlayerInspectorTest, PercentTextRoundsToWholePercent) {
    // 0.123 rounds to 12; no value gives no text.
    EXPECT_EQ(percentString(0.123), "12%");
    EXPECT_EQ(percentString(0.5), "50%");
    EXPECT_FALSE(percentString(std::nullopt));
}

// Choosing the same layout twice still records two steps, whereas typing the saturation it already
// holds records nothing, leaving one step.
TEST_F(PlayerInspectorTest, PopUpsRecordEvenTheSameChoiceWhileNumbersSkipTheStoredValue) {
    on(player).chooseLayout(0);
    endTurn();
    on(player).chooseLayout(0);
    endTurn();
    EXPECT_EQ(undo().undoActionName(), "Change Layout");
    EXPECT_EQ(undoSteps(), 2);

    undo().removeAllActions();
    on(player).changeColor(ColorSetting::saturation, 1.3);
    endTurn();
    on(player).changeColor(ColorSetting::saturation, 1.3);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(player->data().saturation, 1.3);
}

// The group holds 1.2 saturation and 0.3 brightness; the player's edits store whatever values make
// its effective values equal the typed 1.5 and -0.2.
TEST_F(PlayerInspectorTest, AnInheritedColourStoresWhatMakesTheShownValueTheTypedOne) {
    group->setSaturation(1.2);
    group->setBrightness(0.3);
    on(player).changeColor(ColorSetting::saturation, 1.5);
    on(player).changeColor(ColorSetting::brightness, -0.2);
    EXPECT_NEAR(player->effectiveSaturation(), 1.5, 1e-12);
    EXPECT_NEAR(player->effectiveBrightness(), -0.2, 1e-12);
    EXPECT_NEAR(state(player).color[2], 1.5, 1e-12);

    // A typed 5 is held to an effective 1, and NaN stores no tint at all.
    on(player).changeColor(ColorSetting::temperature, 5); // typed beyond the row
    EXPECT_DOUBLE_EQ(player->effectiveTemperature(), 1);
    on(player).changeColor(ColorSetting::tint, std::nan(""));
    EXPECT_FALSE(player->data().tint);
}

TEST_F(PlayerInspectorTest, AColourEditNamesItsUndoStep) {
    const std::pair<ColorSetting, const char*> cases[] = {
        {ColorSetting::temperature, "Change Temperature"}, {ColorSetting::tint, "Change Tint"},
        {ColorSetting::saturation, "Change Saturation"},   {ColorSetting::brightness, "Change Brightness"},
        {ColorSetting::contrast, "Change Contrast"},       {ColorSetting::vibrance, "Change Vibrance"},
    };
    for (const auto& [setting, name] : cases) {
        on(player).changeColor(setting, 0.5);
        EXPECT_EQ(undo().undoActionName(), name);
        endTurn();
    }
}

// Typing the box {192, 108, 1536, 864} on a 1920×1080 screen stores 192 / 1920 = 0.1 and 108 /
// 1080 = 0.1 for every edge. A clock step of one second then sends a push whose reason names
// player.margins and that carries the new margins.
TEST_F(PlayerInspectorTest, ATypedScreenBoxStoresMarginsInOneNamedStepAndPushesThem) {
    player->modifyData([](PlayerData& record) {
        record.measuredScreenSize = std::vector<std::int64_t>{1920, 1080};
    });
    setPlayerValue(*player, playerProperties::layout, CanvasLayout::marginBox, {});
    settle();
    on(player).editRectBox({192, 108, 1536, 864});
    const PlayerMargin margins = player->margins();
    for (double edge : {margins.top, margins.left, margins.bottom, margins.right})
        EXPECT_NEAR(edge, 0.1, 1e-12);
    EXPECT_EQ(undo().undoActionName(), "Change Screen Box");
    main.clock.advance(Seconds(1));
    ASSERT_FALSE(directory->batches.empty());
    EXPECT_NE(directory->lastPush().reason.find("player.margins"), std::string::npos);
    ASSERT_TRUE(directory->lastPush().state.margins);
    EXPECT_NEAR(directory->lastPush().state.margins->left, 0.1, 1e-12);
}

// Resetting the colour stores every neutral value in one step, and undoing that step brings back
// the whole record, including the 0.2 brightness.
TEST_F(PlayerInspectorTest, AColourResetStoresTheNeutralValuesInOneStep) {
    player->setBrightness(0.2);
    endTurn();
    undo().removeAllActions();
    const PlayerData before = player->data();
    on(player).resetColorIntensity();
    EXPECT_EQ(player->data().saturation, 1);
    EXPECT_EQ(player->data().brightness, 0);
    EXPECT_EQ(player->data().contrast, 1);
    EXPECT_EQ(player->data().vibrance, 0);
    EXPECT_EQ(player->data().temp, 0);
    EXPECT_EQ(player->data().tint, 0);
    EXPECT_EQ(undoSteps(), 1);
    undo().undo();
    EXPECT_EQ(player->data(), before);
}

TEST_F(PlayerInspectorTest, MarginKeysMoveOppositeEdgesOrAllFour) {
    setPlayerValue(*player, playerProperties::layout, CanvasLayout::marginBox, {});
    // The slider values run top, left, bottom, right; the left slider, now at 0.3, is the one
    // moved in each case.
    const std::array<double, 4> sliders{0.1, 0.3, 0.2, 0.05}; // the left slider was moved to 0.3
    struct Case {
        const char* keys;
        KeyModifiers modifiers;
        PlayerMargin expected;
    };
    // With no keys only the left edge changes; option also moves the opposite, right, edge to 0.3;
    // option and command move all four; adding shift brings back the plain move.
    const Case cases[] = {
        {"none", {}, {0.1, 0.3, 0.2, 0.05}},
        {"option", {.option = true}, {0.1, 0.3, 0.2, 0.3}},
        {"option command", {.option = true, .command = true}, {0.3, 0.3, 0.3, 0.3}},
        {"option command shift", {.shift = true, .option = true, .command = true}, {0.1, 0.3, 0.2, 0.05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        on(player).moveMarginSlider(MarginEdge::left, sliders, c.modifiers);
        EXPECT_EQ(player->margins(), c.expected);
    }
    // Stepping the top edge with option sets all four edges to 0.4, and a slider value of 2 is
    // held at 1.
    on(player).stepMargin(MarginEdge::top, {0.4, 0, 0, 0}, {.option = true});
    EXPECT_EQ(player->margins(), (PlayerMargin{0.4, 0.4, 0.4, 0.4}));
    on(player).moveMarginSlider(MarginEdge::top, {2, 0, 0, 0}, {});
    EXPECT_EQ(player->margins().top, 1);
}

TEST_F(PlayerInspectorTest, MarginsAreEditableOnlyWhereTheItemsOwnLayoutUsesThem) {
    struct Case {
        const char* what;
        std::optional<CanvasLayout> groupLayout, playerLayout;
        bool playerEditable;
    };
    // Margins can be edited on the player only when its own layout is marginBox. A greyed row
    // carries a hint saying how to enable it, and a step or reset on a row that cannot be edited
    // stores no margins.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, false},
        {"the screen fills", std::nullopt, CanvasLayout::fillScreen, false},
        {"the screen skews", std::nullopt, CanvasLayout::skewBox, false},
        // The screen shows the group's margins: its own would not be used.
        {"the group's margin box", CanvasLayout::marginBox, std::nullopt, false},
        {"the screen's margin box", std::nullopt, CanvasLayout::marginBox, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        group->modifyData([&](PlayerData& record) { record.layout = c.groupLayout; });
        player->modifyData([&](PlayerData& record) {
            record.layout = c.playerLayout;
            record.margins.reset();
        });
        EXPECT_EQ(state(player).marginsEnabled, c.playerEditable);
        // The greyed controls say how they are enabled.
        EXPECT_EQ(state(player).marginsHint.empty(), c.playerEditable);
        EXPECT_EQ(state(group).marginsEnabled, c.groupLayout == CanvasLayout::marginBox);
        // A value that would not show is refused rather than kept out of sight.
        on(player).stepMargin(MarginEdge::top, {0.2, 0, 0, 0}, {});
        on(player).resetMargin();
        EXPECT_EQ(player->data().margins.has_value(), c.playerEditable);
    }
    EXPECT_FALSE(PlayerInspectorPresenter::state(nullptr).marginsEnabled);
}

TEST_F(PlayerInspectorTest, OrientationStepsStartFromTheGroupAndTagsOutsideOneToEightChangeNothing) {
    // Four quarter turns to the right bring the default up orientation back to up.
    for (int step = 0; step < 4; ++step)
        on(player).stepOrientation(OrientationStep::rotateRight);
    EXPECT_EQ(player->orientation(), ImageOrientation::up);

    // The player's orientation is cleared so that the mirror step starts from the group's right;
    // the result, leftMirrored, is stored as 6.
    setPlayerValue(*group, playerProperties::orientation, storedOrientation(ImageOrientation::right), {});
    setPlayerValue(*player, playerProperties::orientation, std::nullopt, {});
    on(player).stepOrientation(OrientationStep::mirrorHorizontally);
    EXPECT_EQ(player->orientation(), ImageOrientation::leftMirrored);
    EXPECT_EQ(player->data().orient, OrientationOptions(6));

    // Tags 0, 9 and 12 lie outside 1 to 8 and leave leftMirrored in place; the inherit tag clears
    // the player's own value.
    for (int tag : {0, 9, 12}) {
        on(player).chooseOrientation(tag);
        EXPECT_EQ(player->orientation(), ImageOrientation::leftMirrored) << tag;
    }
    on(player).chooseOrientation(inheritTag);
    EXPECT_FALSE(player->orientation());
}

TEST_F(PlayerInspectorTest, ChoicesByTagAndIndex) {
    on(player).chooseSlice(1);
    EXPECT_EQ(player->slicing(), ScreenSlicing::grid);
    // The fields run columns, rows, horizontal gap: a column count of 0 is raised to 1, 200000
    // rows are held at 99999 and a gap of -5 is raised to 0.
    on(player).editSliceGrid({0, 200000, -5});
    EXPECT_EQ(player->grid(), (SliceGrid{.rows = 99999, .cols = 1, .hGap = 0, .vGap = 0}));
    // Tag -2 stores BlurType::no; the inherit tag clears the player's blur type.
    on(player).chooseBlurType(-2);
    EXPECT_EQ(player->blurType(), BlurType::no);
    on(player).chooseBlurType(inheritTag);
    EXPECT_FALSE(player->blurType());
    // Refresh rates are chosen by menu index, so index 3 is 50 Hz. After index -1 and then index
    // 7, one past the last of the seven entries, the stored rate is default_.
    on(player).chooseRefreshRate(3);
    EXPECT_EQ(player->refreshRate(), RefreshRate::fps50);
    on(player).chooseRefreshRate(-1);
    EXPECT_EQ(player->data().refreshRate, RefreshRate::default_);
    on(player).chooseRefreshRate(7);
    EXPECT_EQ(player->data().refreshRate, RefreshRate::default_);
    on(player).chooseFillMode(2);
    on(player).chooseOrientation(6);
    on(player).resetFillMode();
    EXPECT_FALSE(player->fillMode());
    EXPECT_FALSE(player->orientation());
    // The last step recorded is named after the fill-mode reset.
    EXPECT_EQ(undo().undoActionName(), "Reset Fill Mode");
}

TEST_F(PlayerInspectorTest, RenamingNamesItsStepAndAnEmptyFieldRestoresTheName) {
    EXPECT_EQ(on(group).rename("Stage"), "Stage");
    EXPECT_EQ(undo().undoActionName(), "Rename Group");
    EXPECT_EQ(on(player).rename("Stage Left"), "Stage Left");
    EXPECT_EQ(undo().undoActionName(), "Rename Screen");
    EXPECT_EQ(player->name(), "Stage Left");
    undo().removeAllActions();
    // An empty field returns the current name, and the same name records no step; with no item the
    // field shows "--".
    EXPECT_EQ(on(player).rename(""), "Stage Left");
    EXPECT_EQ(on(player).rename("Stage Left"), "Stage Left");
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(PlayerInspectorActions(nullptr).rename(""), "--");
}

TEST_F(PlayerInspectorTest, CommandsReachEveryPlayersNextState) {
    auto second = addPlayer("Right");
    settle();
    // A command on the group reaches every player's next state, and after a clock step of one
    // second each player receives a push carrying it.
    on(group).clearCacheAndReload();
    for (const auto& screen : {player, second}) {
        ASSERT_TRUE(screen->nextPlayerState().run);
        EXPECT_TRUE(screen->nextPlayerState().run->contains("/clearCacheAndReload"));
    }
    main.clock.advance(Seconds(1));
    for (const auto& screen : {player, second}) {
        const auto& batches = directory->batches;
        EXPECT_TRUE(std::any_of(batches.begin(), batches.end(), [&](const auto& batch) {
            return std::any_of(batch.pushes.begin(), batch.pushes.end(), [&](const auto& push) {
                return push.player == screen->identifier() && push.state.run &&
                       push.state.run->contains("/clearCacheAndReload");
            });
        })) << screen->name();
    }

    // Muting the group mutes both players; with both playing, the group shows pause and its play
    // command stops both.
    on(group).toggleMute();
    EXPECT_TRUE(player->mute() && second->mute());
    EXPECT_TRUE(state(group).muted);
    player->setIsPlaying(true);
    second->setIsPlaying(true);
    EXPECT_EQ(state(group).playSymbol, "pause.fill");
    on(group).play();
    EXPECT_FALSE(player->isPlaying() || second->isPlaying());
}

// Builds a found screen whose network identifier is key + "@node".
GScreenData screen(const std::string& key) {
    return {.networkIdentifier = key + "@node", .remoteIdentifier = key, .name = key, .info = {}};
}

TEST_F(PlayerInspectorTest, AttachPairsTheGroupsPlayersInOrderAndDetachIsUndone) {
    auto second = addPlayer("Middle");
    auto third = addPlayer("Right");
    // Screens are paired with the group's players in order, so the third player, which has no
    // screen left, stays unattached. Detach is enabled on an attached player but not on the group.
    on(group).attach({screen("a"), screen("b")});
    EXPECT_EQ(player->data().networkIdentifier, "a@node");
    EXPECT_EQ(second->data().networkIdentifier, "b@node");
    EXPECT_FALSE(third->data().networkIdentifier);
    EXPECT_TRUE(state(player).detachEnabled);
    EXPECT_FALSE(state(group).detachEnabled);
    endTurn();
    undo().removeAllActions();

    // Detaching clears both links in one step that undo restores.
    on(group).detach();
    EXPECT_FALSE(player->data().networkIdentifier || second->data().networkIdentifier);
    endTurn();
    undo().undo();
    EXPECT_EQ(player->data().networkIdentifier, "a@node");
    EXPECT_EQ(second->data().networkIdentifier, "b@node");

    // Attaching on a single player takes the first screen offered, "c".
    on(third).attach({screen("c"), screen("d")});
    EXPECT_EQ(third->data().networkIdentifier, "c@node");
}

} // namespace
} // namespace tandrel
