// What a row of the player list shows: the connected count, the battery and thermometer with their
// tool tips, the failure indicator, the buttons a row's width leaves room for, and rows that follow
// their item's changes one row at a time, once per coalescing level.
#include "PlayerListFixture.h"

#include "model/foundation/CoalescingTask.h"
#include "model/foundation/NotificationCenter.h"
#include "ui/lists/PlayerRowState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

using PlayerRowTest = PlayerListTest;

// Reports the screen's state as its node would: battery, thermal level, loading and failures.
void report(Player& player, std::optional<GBatteryState> battery, std::optional<std::int64_t> thermal = {}) {
    GScreenData screen;
    // The screen data carries the player's network identifier, or an empty string when the player
    // has none.
    screen.networkIdentifier = player.data().networkIdentifier.value_or("");
    screen.info.battery = battery;
    // When the caller leaves the thermal level out, the report carries no thermal level at all
    // rather than a zero.
    screen.info.temp = thermal;
    player.applyEphemeralState(screen);
}

TEST_F(PlayerRowTest, TheDetailLineCountsConnectedPlayers) {
    open({{"Stage", "A", "B", "C", "D"}, {"Hall"}});
    // Three of the four Stage players get a network link and then a server, while the fourth gets
    // neither, so the group's detail reads 3 of 4, with the counts set apart by six-per-em spaces.
    for (std::size_t index = 0; index < 3; ++index)
        player(0, index)->applyNetworkLink("s" + std::to_string(index), "s");
    for (std::size_t index = 0; index < 3; ++index)
        player(0, index)->setServer(Server{{}, "n", "Node"});
    EXPECT_EQ(playerRowState(*group(0)).detail, "3\u2006/\u20064 connected");
    // A group with no players and a single player's row both show the same fallback detail.
    EXPECT_EQ(playerRowState(*group(1)).detail, "No players");
    EXPECT_EQ(playerRowState(*player(0, 0)).detail, "No players");
    EXPECT_TRUE(playerRowState(*group(0)).attached);
    player(0, 3)->setIsPlaying(false);
    // The icon names the action the button offers: a paused player shows play, and a playing one
    // shows pause.
    EXPECT_EQ(playerRowState(*player(0, 3)).playPauseIcon, "play.fill");
    player(0, 3)->setIsPlaying(true);
    EXPECT_EQ(playerRowState(*player(0, 3)).playPauseIcon, "pause.fill");
}

TEST(PlayerRowIndicators, BatteryPicturesAndToolTips) {
    using State = GBatteryState::State;
    struct Case {
        std::int64_t level;
        State state;
        RowIndicator shown;
    };
    // The cases fit a picture index of level × 28 ÷ 100 rounded down (99 → 27, 3 → 0), with levels
    // clamped to 0…100 (130 → 100, −5 → 0). Charging and full both take the full charging picture
    // whatever the level, and a missing battery hides the indicator.
    const Case cases[] = {
        {99, State::unplugged, {"battery-27", "99%", true}},
        {100, State::unplugged, {"battery-28", "100%", true}},
        {3, State::unplugged, {"battery-0", "3%", true}},
        {130, State::charging, {"battery-28-charging", "100% Charging", true}},
        {-5, State::unplugged, {"battery-0", "0%", true}},
        {40, State::full, {"battery-28-charging", "40% Full", true}},
        {60, State::missing, {"battery-0", "No Battery", false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batteryIndicator(GBatteryState{c.level, c.state}), c.shown) << c.level;
    EXPECT_FALSE(batteryIndicator(std::nullopt).visible);
}

TEST(PlayerRowIndicators, ThermometersAndButtonsByWidth) {
    EXPECT_EQ(thermalIndicator(1), (RowIndicator{"thermometer.low", "Thermal State: Fair", true}));
    EXPECT_EQ(thermalIndicator(2), (RowIndicator{"thermometer.medium", "Thermal State: Serious", true}));
    EXPECT_EQ(thermalIndicator(3), (RowIndicator{"thermometer.high", "Thermal State: Critical", true}));
    // Level 0, an out-of-range 7 and no level at all each fall back to a hidden nominal indicator.
    for (auto level :
         {std::optional<std::int64_t>{0}, std::optional<std::int64_t>{7}, std::optional<std::int64_t>{}})
        EXPECT_EQ(thermalIndicator(level), (RowIndicator{"", "Thermal State: Nominal", false}));

    struct Case {
        int width;
        RowButtons buttons;
    };
    // The cases pin the first button's threshold at exactly 350 (349 drops it), the second's
    // between 301 and 320, and the third's between 281 and 290.
    const Case cases[] = {{350, {true, true, true}},   {349, {false, true, true}},
                          {320, {false, true, true}},  {300, {false, false, true}},
                          {290, {false, false, true}}, {280, {false, false, false}}};
    for (const Case& c : cases)
        EXPECT_EQ(rowButtons(c.width), c.buttons) << c.width;
}

TEST_F(PlayerRowTest, APlayerRowShowsWhatItsScreenReports) {
    open({{"Stage", "A"}});
    player(0, 0)->applyNetworkLink("s1", "s1");
    player(0, 0)->setServer(Server{{}, "n", "Node"});
    // Battery 99 unplugged and thermal level 3 give the same indicators the table-driven tests
    // expect for those values.
    report(*player(0, 0), GBatteryState{99, GBatteryState::State::unplugged}, 3);
    auto row = playerRowState(*player(0, 0));
    EXPECT_EQ(row.battery, (RowIndicator{"battery-27", "99%", true}));
    EXPECT_EQ(row.thermal.image, "thermometer.high");
    auto groupRow = playerRowState(*group(0));
    EXPECT_FALSE(groupRow.battery.visible) << "a group has no battery";
    EXPECT_EQ(groupRow.thermal.toolTip, "Thermal State: Nominal");
    EXPECT_FALSE(groupRow.failure) << "no failures";
}

TEST_F(PlayerRowTest, ARowRedrawsAloneAndOncePerCoalescingLevel) {
    open({{"Stage", "A", "B"}, {"Hall", "C"}});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    beginCoalescing();
    // Ten notifications for one player, two kinds five times each, are posted inside a single
    // coalescing level. None reaches the model until the level ends, and then only one dataChanged
    // arrives, for that player's row, with no reset.
    for (int repeat = 0; repeat < 5; ++repeat) {
        NotificationCenter::defaultCenter().post(PlayerItem::dataDidChangeNotification, player(1, 0));
        NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, player(1, 0));
    }
    EXPECT_EQ(changes.count(), 0);
    endCoalescing();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(model.item(changes[0][0].value<QModelIndex>()), player(1, 0));
    EXPECT_EQ(resets.count(), 0);

    // After rows moved, a change reaches the row the item is in now.
    controller.remove({player(0, 0)});
    changes.clear();
    NotificationCenter::defaultCenter().post(PlayerItem::stateDidChangeNotification, player(0, 0));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(model.item(changes[0][0].value<QModelIndex>()), player(0, 0));
    EXPECT_EQ(changes[0][0].value<QModelIndex>().row(), 0);
}

} // namespace
} // namespace tandrel::test
