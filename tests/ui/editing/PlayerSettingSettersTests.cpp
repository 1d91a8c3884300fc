// Writing each screen and group property: it names its undo step, writes the record, pushes
// under its change key (the name pushes nothing), and its undo restores the own value, so an item
// that inherited inherits again; the undo finds the item by identifier.

#include "ui/editing/PlayerSettingSetters.h"

#include "model/SceneFixture.h"

#include <functional>

namespace tandrel {
namespace {

// Fixture: the main group plus one player "A". The undo history is cleared after settling, so each
// test starts with nothing to undo.
class PlayerSettingSettersTest : public SceneFixture {
protected:
    PlayerSettingSettersTest() {
        group = mainGroup();
        player = addPlayer("A");
        settle();
        undo().removeAllActions();
    }

    std::shared_ptr<PlayerGroup> group;
    std::shared_ptr<Player> player;
};

// Table of player properties. Each case gives the step name, the setter, the change key its push
// must carry (empty for the name), and a check that the record holds the new value.
TEST_F(PlayerSettingSettersTest, EachPropertyNamesItsStepPushesItsKeyAndUndoesToTheUnsetValue) {
    struct Case {
        std::string actionName;
        std::function<void(PlayerItem&, std::string_view)> set;
        std::string key; // empty: nothing is pushed
        std::function<bool(const PlayerData&)> isSet;
    };
    // Each case uses a value that differs from the unset record, so that isSet can tell a write
    // from no write. Examples are a middle gamma of 1.4, a skewed plane with a 0.1 corner and a 2
    // by 3 slice grid.
    GammaCurve curve;
    curve.master.middle = 1.4f;
    const LayerPlane plane{{0.1, 0}, {1, 0}, {0, 1}, {1, 0.9}};
    const SliceGrid grid{2, 3, 0.01, 0};
    const Case cases[] = {
        {"Rename Screen", [](auto& i, auto n) { setPlayerValue(i, playerProperties::name, "Left", n); }, "",
         [](auto& r) { return r.name == "Left"; }},
        {"Change Gamma", [&](auto& i, auto n) { setPlayerValue(i, playerProperties::gamma, curve, n); },
         "player.gamma", [&](auto& r) { return r.gamma == curve; }},
        {"Change Fill Mode",
         [](auto& i, auto n) { setPlayerValue(i, playerProperties::fillMode, FillMode::stretchFill, n); },
         "player.fillMode", [](auto& r) { return r.fillMode == FillMode::stretchFill; }},
        {"Change Layout",
         [](auto& i, auto n) { setPlayerValue(i, playerProperties::layout, CanvasLayout::skewBox, n); },
         "player.layout", [](auto& r) { return r.layout == CanvasLayout::skewBox; }},
        {"Change Screen Box", [&](auto& i, auto n) { setPlayerValue(i, playerProperties::skew, plane, n); },
         "player.plane", [&](auto& r) { return r.skew == plane; }},
        {"Change Slice Grid", [&](auto& i, auto n) { setPlayerValue(i, playerProperties::grid, grid, n); },
         "player.grid", [&](auto& r) { return r.grid == grid; }},
        {"Change Orientation",
         [](auto& i, auto n) {
             // The rightMirrored orientation goes through storedOrientation and is expected in the
             // record as OrientationOptions(10), the same form the layer setter uses for
             // orientation 7.
             setPlayerValue(i, playerProperties::orientation,
                            storedOrientation(ImageOrientation::rightMirrored), n);
         },
         "player.orientation", [](auto& r) { return r.orient == OrientationOptions(10); }},
        {"Change Slice",
         [](auto& i, auto n) { setPlayerValue(i, playerProperties::slicing, ScreenSlicing::grid, n); },
         "player.slice", [](auto& r) { return r.slice == ScreenSlicing::grid; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionName);
        // The whole record before the change is kept, because the undo must restore it exactly,
        // not just the one field.
        const PlayerData before = player->data();
        settle();
        c.set(*player, c.actionName);
        EXPECT_TRUE(c.isSet(player->data()));
        EXPECT_EQ(undo().undoActionName(), c.actionName);
        if (c.key.empty()) {
            // The name has no change key. The clock is moved on a second so that any delayed push
            // would have gone out, and the batch list must still be empty.
            main.clock.advance(Seconds(1));
            EXPECT_TRUE(directory->batches.empty());
        } else {
            ASSERT_FALSE(directory->batches.empty());
            // Every other property pushes under its own key and tags the push with the changed
            // player's identifier.
            EXPECT_EQ(directory->lastPush().reason, c.key);
            EXPECT_EQ(directory->lastPush().player, player->identifier());
        }
        undo().undo();
        EXPECT_EQ(player->data(), before);
        undo().redo();
        EXPECT_TRUE(c.isSet(player->data()));
        // The final undo leaves the player as the case found it, so the next case's before record
        // is the unset one again.
        undo().undo();
    }
}

// A group's fill mode of aspectFill reaches its player through inheritance and is pushed in the
// state. Undoing puts the group back to nullopt, so the player falls back to aspectFit. A redo
// restores aspectFill.
TEST_F(PlayerSettingSettersTest, UndoingAGroupsFillModeLetsItsPlayersInheritAgain) {
    setPlayerValue(*group, playerProperties::fillMode, FillMode::aspectFill, "Change Fill Mode");
    EXPECT_EQ(player->effectiveFillMode(), FillMode::aspectFill);
    EXPECT_EQ(directory->lastPush().state.fillMode, FillMode::aspectFill);
    undo().undo();
    EXPECT_EQ(group->fillMode(), std::nullopt);
    EXPECT_EQ(player->effectiveFillMode(), FillMode::aspectFit);
    undo().redo();
    EXPECT_EQ(group->fillMode(), FillMode::aspectFill);
}

TEST_F(PlayerSettingSettersTest, OrientationIsStoredAsOptionsAndNoneClearsIt) {
    // Each raw orientation from 1 to 8 goes through storedOrientation and reads back unchanged. A
    // nullopt then clears the stored options instead of writing a value.
    for (int raw = 1; raw <= 8; ++raw) {
        setPlayerValue(*player, playerProperties::orientation, storedOrientation(ImageOrientation(raw)), {});
        EXPECT_EQ(player->orientation(), ImageOrientation(raw));
    }
    setPlayerValue(*player, playerProperties::orientation, std::nullopt, {});
    EXPECT_EQ(player->data().orient, std::nullopt);
    EXPECT_EQ(player->orientation(), std::nullopt);
}

// Undoing a slicing change restores the previous slicing ("no") but leaves the skew plane that was
// set separately untouched.
TEST_F(PlayerSettingSettersTest, SlicingUndoLeavesTheSkewAlone) {
    setPlayerValue(*player, playerProperties::slicing, ScreenSlicing::no, {});
    const LayerPlane plane{{0.2, 0}, {1, 0}, {0, 1}, {1, 1}};
    setPlayerValue(*player, playerProperties::skew, plane, {});
    settle();
    setPlayerValue(*player, playerProperties::slicing, ScreenSlicing::grid, {});
    undo().undo();
    EXPECT_EQ(player->slicing(), ScreenSlicing::no);
    EXPECT_EQ(player->data().skew, plane);
}

TEST_F(PlayerSettingSettersTest, TheUndoFindsAReplacedItemByIdentifier) {
    setPlayerValue(*player, playerProperties::layout, CanvasLayout::marginBox, {});
    settle();
    // The document is read again: the same screen, a new object.
    PlayerData record = player->data();
    // The player is removed and inserted again from the same record. The result is a new object
    // with the same identifier, and the undo must find it by that identifier.
    scene->removePlayer(0, group, nullptr);
    scene->insertPlayer(record, group, false, nullptr);
    auto replaced = group->players().front();
    ASSERT_NE(replaced.get(), player.get());
    undo().undo();
    EXPECT_EQ(replaced->layout(), std::nullopt);
}

TEST_F(PlayerSettingSettersTest, WithoutDocumentTheValueIsWrittenWithoutUndo) {
    // Without a document the grid is written straight to the player and no undo step is left.
    scene->setDocument({});
    setPlayerValue(*player, playerProperties::grid, SliceGrid{2, 2, 0, 0}, "Change Slice Grid");
    EXPECT_EQ(player->grid(), (SliceGrid{2, 2, 0, 0}));
    EXPECT_FALSE(undo().canUndo());
}

} // namespace
} // namespace tandrel
