// The player manager inspector's values for no, one and several servers.
#include "PlayerTargets.h"
#include "ui/playermanager/InspectorState.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Builds a player on port 8080 at the given address with one screen keyed "1", carrying the
// profile and version "2.1", running Linux 6.1.0. Two calls therefore differ only in name, address
// and profile.
PlayerServerInfo player(std::string name, std::string address, std::optional<std::string> profile) {
    auto info = playerTarget(std::move(name), 8080, std::nullopt, std::move(address));
    GScreenInfo screen;
    screen.profile = std::move(profile);
    screen.version = "2.1";
    info.nodeInfo.screens["1"] = screen;
    info.nodeInfo.sysName = "Linux";
    info.nodeInfo.sysVersion = "6.1.0";
    return info;
}

// An empty name stays empty, and the address fills the placeholder instead.
TEST(InspectorState, OneUnnamedServerShowsItsAddressAsNameAndAddress) {
    auto state = InspectorState::of({player("", "10.0.0.7", "macPlayer")});
    EXPECT_TRUE(state.showsContent);
    EXPECT_EQ(state.name, "");
    EXPECT_EQ(state.namePlaceholder, "10.0.0.7");
    EXPECT_EQ(state.address, "10.0.0.7");
    EXPECT_TRUE(state.icon);
    EXPECT_EQ(state.infoPlaceholder, "");
    EXPECT_NE(state.info, "");
    EXPECT_NE(state.operatingSystem.find("6.1.0"), std::string::npos);
}

// Three servers show "3 players", the shared icon, no address and "Multiple Profiles" as the info
// placeholder. Info and operating system are shown only where all servers agree, and then they
// match a single server's values.
TEST(InspectorState, SeveralServersShowACountTheSharedIconAndOnlyCommonValues) {
    auto a = player("A", "10.0.0.1", "macPlayer");
    auto b = player("B", "10.0.0.2", "macPlayer");
    auto c = player("C", "10.0.0.3", "macPlayer");
    auto state = InspectorState::of({a, b, c});
    EXPECT_EQ(state.name, "3 players");
    EXPECT_EQ(state.icon, (SymbolImage{"rectangle.on.rectangle.angled", true}));
    EXPECT_EQ(state.address, "");
    EXPECT_EQ(state.infoPlaceholder, "Multiple Profiles");
    EXPECT_EQ(state.info, InspectorState::of({a}).info) << "the same kind and version is shown";
    EXPECT_EQ(state.operatingSystem, InspectorState::of({a}).operatingSystem);

    // A server with no screens and a newer system version makes both values differ, so both become
    // empty.
    c.nodeInfo.screens.clear();
    c.nodeInfo.sysVersion = "6.2.0";
    auto mixed = InspectorState::of({a, b, c});
    EXPECT_EQ(mixed.info, "") << "a server without screen differs";
    EXPECT_EQ(mixed.operatingSystem, "");
}

// Without hwName, the hardware text is the third "/"-separated part of hwid; in the first case the
// second part is empty and the text is "Unknown9,9", which is also the tooltip. hwName takes
// precedence and gives no tooltip. An hwid with fewer than three parts, or no hwid, gives empty
// text.
TEST(InspectorState, HardwareComesFromTheNameOrTheIdentifiersThirdPart) {
    struct Case {
        std::optional<std::string> hwName;
        std::optional<std::string> hwid;
        std::string text;
        std::string toolTip;
    } cases[] = {
        {std::nullopt, "vendor//board/Unknown9,9", "Unknown9,9", "Unknown9,9"},
        {"Stage PC", "vendor/board", "Stage PC", ""},
        {std::nullopt, "vendor/board", "", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        auto info = player("P", "10.0.0.1", "macPlayer");
        info.nodeInfo.hwName = c.hwName;
        info.nodeInfo.hwid = c.hwid;
        auto state = InspectorState::of({info});
        EXPECT_EQ(state.hardware, c.text) << c.hwid.value_or("-");
        EXPECT_EQ(state.hardwareToolTip, c.toolTip) << c.hwid.value_or("-");
    }
    // The info tooltip joins app version and build as "version (build)".
    auto versioned = player("P", "10.0.0.1", "macPlayer");
    versioned.nodeInfo.appVersion = "3.1";
    versioned.nodeInfo.appBuild = "412";
    EXPECT_EQ(InspectorState::of({versioned}).infoToolTip, "3.1 (412)");
}

// With an empty list the content is hidden and every field is empty.
TEST(InspectorState, NoServerShowsNothing) {
    auto state = InspectorState::of({});
    EXPECT_FALSE(state.showsContent);
    EXPECT_FALSE(state.icon);
    EXPECT_EQ(state.name, "");
    EXPECT_EQ(state.address, "");
    EXPECT_EQ(state.info, "");
    EXPECT_EQ(state.operatingSystem, "");
}

} // namespace
} // namespace tandrel
