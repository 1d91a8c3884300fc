// Descriptions of networked players for the lists: system and model names from the shipped
// tables, the list row and its profile picture, and the pictures of player items.
#include "SceneFixture.h"
#include "model/Composition.h"
#include "players/PlayerItemDisplay.h"
#include "players/PlayerServerInfo.h"
#include "players/SystemNames.h"

namespace tandrel {
namespace {

// The description of a node from an unknown server.
PlayerServerInfo describe(GNodeInfo node) {
    // The Server is left empty, so only the node's own fields feed the description.
    return PlayerServerInfo{std::move(node), {}};
}

// Versions sharing a key share a name: "6.1" and "6.1.55" both give the Debian 12 entry. An
// unlisted version, a missing version, or a system name outside the tables, matched with exact
// case, gives back the system name unchanged.
TEST(SystemNames, MarketingNameByVersionKeyWithTheSystemNameAsFallback) {
    struct Case {
        const char* system;
        std::optional<std::string_view> version;
        const char* name;
    };
    const Case cases[] = {
        {"macOS", "14.2.1", "macOS Sonoma"},
        {"Mac OS X", "10.15.7", "macOS Catalina"},
        {"OS X", "10", "OS X"},    // key "10": not in the table
        {"macOS", "...", "macOS"}, // the empty key
        {"macOS", std::nullopt, "macOS"},
        {"macos", "14", "macos"}, // not one of the names
        {"Linux", "6.1", "Linux 6.1 LTS (Debian 12)"},
        {"Linux", "6.1.55", "Linux 6.1 LTS (Debian 12)"},
        {"Linux", "3.2", "Linux"},
        {"Windows", "14", "Windows"},
        {"", "14", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(osMarketingName(c.system, c.version), c.name) << c.system << " " << c.version.value_or("-");
}

// The family is the leading run of letters before the first digit or space, so "OptiPlex 7080"
// gives "OptiPlex", non-ASCII letters are kept, and a leading digit gives an empty family. All Mac
// families share the "Mac" table. Unknown identifiers, and families with no shipped table, give no
// model name.
TEST(SystemNames, ModelNamesByFamilyTable) {
    struct Case {
        const char* identifier;
        const char* family;
        const char* table;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"MacBookPro11,1", "MacBookPro", "Mac", "MacBook Pro (Retina, 13-inch, Late 2013)"},
        {"iMac19,1", "iMac", "Mac", "iMac (Retina 5K, 27-inch, 2019)"},
        {"MacBookPro99,9", "MacBookPro", "Mac", std::nullopt},
        {"NUC8i5BEH", "NUC", "NUC", "Intel NUC 8 (Bean Canyon)"},
        {"OptiPlex 7080", "OptiPlex", "OptiPlex", "Dell OptiPlex 7080"},
        {"iPad13,1", "iPad", "iPad", std::nullopt}, // no table shipped
        {"20XW0026GE", "", "", std::nullopt},       // starts with a digit
        {"Ma\u00efs1", "Ma\u00efs", "Ma\u00efs", std::nullopt},
        {"", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hardwareFamily(c.identifier), c.family) << c.identifier;
        EXPECT_EQ(modelTableName(hardwareFamily(c.identifier)), c.table) << c.identifier;
        EXPECT_EQ(hardwareModelName(c.identifier), c.name) << c.identifier;
    }
    EXPECT_TRUE(modelTable("Ma\u00efs").empty());
    // The same reference for two Mac families shows one table is loaded and then reused.
    EXPECT_EQ(&modelTable("MacBookAir"), &modelTable("Macmini")) << "one Mac table, kept once read";
}

// Every optional field is filled, so tests can see which fields a row drops.
GScreenInfo screen(std::optional<std::string> profile, std::optional<bool> playing) {
    return GScreenInfo{.number = 1,
                       .local = true,
                       .name = "Main",
                       .gamma = GammaCurve{},
                       .playing = playing,
                       .refreshRate = 60.0,
                       .seqclock = 12.5,
                       .profile = profile,
                       .version = "2.1"};
}

// rowFor keeps each screen's name and version but clears playing, gamma, refresh rate and
// seqclock. Two announcements that differ only in playback therefore give equal rows, while a
// different server name gives a different row.
TEST(PlayerServerInfo, RowsOfTheSameScreensAreEqualWhateverTheyPlay) {
    Server server{{16, 2, 0, 0, 10, 0, 0, 7}, "10.0.0.7", "Stage"};
    GNodeInfo playing{.name = "Stage", .guid = "P1", .sysName = "Linux", .sysVersion = "6.1"};
    playing.screens.emplace("A", screen("iPadPlayer", true));
    GNodeInfo paused = playing;
    paused.screens.begin().value().playing = false;
    paused.screens.begin().value().seqclock = 99.0;
    auto row = PlayerServerInfo::rowFor(playing, server);
    EXPECT_EQ(row, PlayerServerInfo::rowFor(paused, server));
    EXPECT_NE(row, PlayerServerInfo::rowFor(playing, Server{server.endpoint, server.identifier, "Other"}));
    const GScreenInfo& kept = row.nodeInfo.screens.at("A");
    EXPECT_EQ(kept.name, "Main");
    EXPECT_EQ(kept.version, "2.1");
    EXPECT_FALSE(kept.playing || kept.gamma || kept.refreshRate || kept.seqclock);
    EXPECT_EQ(row.nodeInfo.sysVersion, "6.1") << "the node's own fields stay";
    EXPECT_EQ(row.systemDescription(), "Linux 6.1 LTS (Debian 12)");
}

// The first screen follows insertion order, not key order: "B" is chosen over "A". Without a
// profile, an absent playing flag gives the display picture, and a present one, even false, gives
// the Apple TV picture. An unknown profile gives no picture, and so does an empty description.
TEST(PlayerServerInfo, ProfilePictureOfTheFirstScreen) {
    struct Case {
        std::optional<std::string> profile;
        std::optional<bool> playing;
        std::optional<SymbolImage> icon;
    };
    const Case cases[] = {
        {"iPhonePlayer", true, SymbolImage{"iphone", true}},
        {std::nullopt, std::nullopt, SymbolImage{"display", true}}, // gamma control
        {std::nullopt, false, SymbolImage{"appletv", true}},
        {"toaster", true, std::nullopt},
    };
    for (const auto& c : cases) {
        GNodeInfo node{.name = "N", .guid = "G"};
        node.screens.emplace("B", screen(c.profile, c.playing));
        node.screens.emplace("A", screen("iPadPlayer", true));
        EXPECT_EQ(describe(node).profileIcon(), c.icon) << c.profile.value_or("-");
        EXPECT_EQ(describe(node).firstScreen()->first, "B");
    }
    EXPECT_EQ(PlayerServerInfo{}.profileIcon(), std::nullopt);
}

// hwName is looked up as an identifier first, then the identifier at the end of hwid. An
// unrecognised hwName is shown as sent, but an hwid with no known identifier gives no model.
TEST(PlayerServerInfo, ModelFromHardwareNameOrIdentifierElseAsSent) {
    struct Case {
        std::optional<std::string> hwName;
        std::optional<std::string> hwid;
        std::optional<std::string> model;
    };
    const Case cases[] = {
        {"NUC8i5BEH", "Linux/x86_64/NUC8i5BEH", "Intel NUC 8 (Bean Canyon)"},
        {std::nullopt, "Linux/x86_64/Macmini8,1", "Mac mini (2018)"},
        {"Raspberry Pi 4", std::nullopt, "Raspberry Pi 4"},
        {std::nullopt, "Linux/aarch64", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        GNodeInfo node{.name = "N", .guid = "G", .hwName = c.hwName, .hwid = c.hwid};
        EXPECT_EQ(describe(node).modelDescription(), c.model) << c.hwid.value_or("-");
    }
}

class PlayerItemDisplay : public SceneFixture {};

// An Apple TV profile gives a filled icon and an outline symbol. An unknown profile falls back to
// the display. The target picture follows the content mode and is absent without one. A group's
// profiles collect its members' known profiles only.
TEST_F(PlayerItemDisplay, PicturesOfPlayersAndGroups) {
    PlayerData record;
    record.profile = "appleTVPlayer";
    record.content = ContentMode::grayscaleTargets;
    auto tv = addPlayer("TV", nullptr, record);
    record.profile = "nonsense";
    record.content.reset();
    auto odd = addPlayer("Odd", nullptr, record);

    EXPECT_EQ(kindIcon(*tv), (SymbolImage{"appletv", true}));
    EXPECT_EQ(kindSymbol(*tv), (SymbolImage{"appletv", false}));
    EXPECT_EQ(kindSymbol(*odd), (SymbolImage{"display", true})) << "no known profile: the large display";
    EXPECT_EQ(targetImage(*tv), (SymbolImage{"TargetGrayscale", false}));
    EXPECT_EQ(targetImage(*odd), std::nullopt);
    EXPECT_EQ(profiles(*mainGroup()), std::set<Profile>{Profile::appleTVPlayer});
    EXPECT_TRUE(profiles(*odd).empty());

    auto group = addGroup("Overlays");
    auto composition = group->composition();
    // Empties the group, so its plain stack icon shows before an overlay layer is added.
    while (!composition->items().empty())
        composition->removeItem(0, nullptr);
    EXPECT_EQ(kindIcon(*group), (SymbolImage{"rectangle.stack.fill", true}));
    ASSERT_TRUE(composition->insertOverlayLayer("O", LayerState{}, 0, nullptr));
    EXPECT_EQ(kindSymbol(*group), (SymbolImage{"sparkles.rectangle.stack.fill", false})) << "overlays only";
}

// "/id" and "/blank" have their own icons. Any other track, the empty one included, shows the play
// icon.
TEST_F(PlayerItemDisplay, TrackIconsOfIdentifyBlankAndEveryOtherTrack) {
    auto player = addPlayer("P");
    const std::pair<const char*, const char*> cases[] = {
        {"/id", "number"}, {"/blank", "stop.fill"}, {"", "play.circle.fill"}, {"cue-7", "play.circle.fill"}};
    for (const auto& [track, symbol] : cases) {
        // The init-capture copies track, because a structured binding can't be named in a lambda
        // capture before C++20.
        player->modifyData([track = track](PlayerData& data) { data.trackID = track; });
        EXPECT_EQ(trackStateIcon(*player).name, symbol) << track;
    }
}

} // namespace
} // namespace tandrel
