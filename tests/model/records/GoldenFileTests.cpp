// Hand-written files of each record family (JSON as peers and documents write it, and the same
// tree as a binary property list) are read, checked and written back byte for byte.
#include "model/foundation/coding/Coding.h"
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenState.h"
#include "model/records/GammaCurve.h"
#include "model/records/PlayerData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

std::string readFile(const std::string& name) {
    std::ifstream file(std::string(TANDREL_TEST_DATA "/records/") + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads both files of a family, checks they hold the same record and that each writes back
// exactly as it was read; returns the record for the family's own checks.
template <class T> T readGolden(const std::string& family) {
    std::string text = readFile(family + ".json");
    T fromJson = decodeJSON<T>(text);
    EXPECT_EQ(encodeJSON(fromJson), jsonText(parseJsonText(text))) << family;

    std::string binary = readFile(family + ".bplist");
    std::vector<std::uint8_t> bytes(binary.begin(), binary.end());
    T fromPlist = decodePlist<T>(bytes);
    EXPECT_EQ(toTree(fromPlist), toTree(fromJson)) << family;
    EXPECT_TRUE(encodePlist(fromPlist, PlistFormat::binary) == bytes) << family;
    return fromJson;
}

TEST(GoldenFiles, GammaPresets) {
    auto presets = readGolden<std::vector<SavedGammaCurve>>("gamma-presets");
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0].gamma, GammaCurve::identity());
    EXPECT_EQ(presets[1].gamma.blendingMode, GammaBlendingMode::absolute);
    EXPECT_FLOAT_EQ(presets[1].gamma.blue.middle, 1.1f);
    EXPECT_EQ(presets[2].gamma.blue, (GammaValues{0, 1.5f, 0.5f}));
}

TEST(GoldenFiles, NodeAnnouncement) {
    auto node = readGolden<GNodeInfo>("node-info");
    EXPECT_EQ(node.http, 44188);
    ASSERT_EQ(node.screens.size(), 2u);
    const GScreenInfo& screen = node.screens.at("Mac");
    EXPECT_EQ(screen.battery, (GBatteryState{87, GBatteryState::State::charging}));
    EXPECT_EQ(screen.temp, 5); // an unknown thermal level is kept as reported
    EXPECT_FALSE(screen.thermal());
    EXPECT_EQ(screen.availableModes->front().description(), "3840×2160 @ 60 Hz (1920×1080 HiDPI)");
    EXPECT_EQ(node.screens.at("Mac#2").seqrealm, 0);
}

TEST(GoldenFiles, SetStateMessage) {
    auto messages = readGolden<std::vector<GMultiScreenState>>("screen-states");
    ASSERT_EQ(messages.size(), 2u);
    const GScreenState& state = messages[0].state;
    EXPECT_EQ(toTree(state).size(), 37u);
    EXPECT_EQ(messages[0].ids.at("5E1F0C2A"), (std::set<std::string>{"Mac", "Mac#2"}));
    EXPECT_EQ(state.refreshRate, RefreshRate::fps59_94);
    EXPECT_EQ(state.blurType, BlurType_v1::lens);
    EXPECT_EQ(state.margins, (PlayerMargin{0.1, 0.2, 0.3, 0.2}));
    EXPECT_EQ(state.layers->at("O1").seek, 3.25);
    EXPECT_EQ(state.run->size(), 2u);
    EXPECT_EQ(messages[1].state, (GScreenState{.seqrealm = 4242}));
}

TEST(GoldenFiles, PlayerRecords) {
    auto records = readGolden<std::vector<PlayerData>>("player-data");
    ASSERT_EQ(records.size(), 2u);
    const PlayerData& group = records[0];
    EXPECT_EQ(toTree(group).size(), 45u);
    EXPECT_EQ(group.profile, "toasterPlayer"); // an unknown profile is kept
    EXPECT_EQ(group.refreshRate, RefreshRate::fps29_97);
    EXPECT_EQ(group.margins, (PlayerMargin{0.05, 0.1, 0.05, 0.1}));
    EXPECT_EQ(group.grid, (SliceGrid{2, 3, 0.01, 0.02}));
    EXPECT_EQ(group.availableModes->at(1).description(), "1920×1080 @ 59.94 Hz interlaced");
    // The legacy slide of an unknown kind is written back as it came (checked by the byte
    // comparison) while reading as blank.
    EXPECT_FALSE(group.composition->tracks->at(0).slides.at(1)._kind.isRecognised());
    EXPECT_EQ(records[1].margins, PlayerMargin{});
}

} // namespace
} // namespace tandrel
