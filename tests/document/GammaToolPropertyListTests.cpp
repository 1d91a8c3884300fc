// The gamma tool's property lists: what an export writes, and how an import reads whatever the
// tool wrote (never failing: unusable entries are skipped, missing values take defaults).

#include "document/GammaToolPropertyList.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Fills every field that can be exported. The remote identifier is derived from the network
// identifier, so "nA" gives "nA-r".
PlayerData record(const std::string& identifier, const std::string& networkIdentifier) {
    PlayerData data;
    data.identifier = identifier;
    data.networkIdentifier = networkIdentifier;
    data.remoteIdentifier = networkIdentifier + "-r";
    data.name = identifier + " name";
    data.gamma.master = {0.1f, 1.2f, 0.9f};
    data.content = ContentMode::colorTargets;
    data.saves = std::vector<SavedGammaCurve>{{"warm", GammaCurve::identity()}};
    data.gammaPresets = std::vector<SavedGammaCurve>{};
    data.slideNumber = 3; // not the tool's: neither exported nor imported
    return data;
}

// Through the file form, as the tool would read it.
SceneCodingData roundTrip(const Json& dictionary) {
    // Encoding to XML bytes and parsing back means the import sees only what survives the file
    // form.
    return sceneCodingDataFromGammaToolPropertyList(parsePlist(plistBytes(dictionary, PlistFormat::xml)));
}

TEST(GammaToolPropertyList, ExportWritesPresetsGroupsAndScreensAndImportsBack) {
    SceneCodingData scene;
    scene.gammaPresets = std::vector<SavedGammaCurve>{{"cool", GammaCurve::identity()}};
    scene.groups = std::vector<SceneGroupCodingData>{
        {record("G", "nG"), {record("A", "nA"), record("B", "nB")}}, {record("H", "nH"), {}}};
    scene.cues = std::vector<SceneCueCodingData>{{{"C", "Go"}}};

    // The groups' screens are flattened into one list, each screen tagged with its group's
    // identifier. Cues are left out entirely.
    Json file = gammaToolPropertyList(scene);
    EXPECT_EQ(file["formatVersion"], 1);
    EXPECT_EQ(file["gammaPresets"].size(), 1u);
    EXPECT_EQ(file["gammaPresets"][0]["name"], "cool");
    ASSERT_EQ(file["groups"].size(), 2u);
    ASSERT_EQ(file["screens"].size(), 2u);
    EXPECT_EQ(file["screens"][0]["identifier"], "A");
    EXPECT_EQ(file["screens"][1]["group"], "G");
    EXPECT_EQ(file["groups"][0]["content"], "colorTargets");
    EXPECT_FALSE(file["groups"][0].contains("slideNumber"));
    EXPECT_FALSE(file.contains("cues"));

    SceneCodingData imported = roundTrip(file);
    // On import, cues come back as an empty list rather than absent.
    EXPECT_EQ(imported.formatVersion, 1);
    EXPECT_EQ(imported.gammaPresets, scene.gammaPresets);
    EXPECT_EQ(imported.cues, std::vector<SceneCueCodingData>{});
    ASSERT_EQ(imported.groups->size(), 2u);
    PlayerData expected = record("A", "nA");
    expected.slideNumber.reset();
    // Screen "A" returns equal to its record except for slideNumber, so the remote identifier
    // "nA-r", the name, gamma and content all survive.
    EXPECT_EQ(imported.groups->at(0).screens.at(0), expected);
    EXPECT_EQ(imported.groups->at(0).screens.at(1).identifier, "B");
    // The group "H" had no screens and comes back with none.
    EXPECT_TRUE(imported.groups->at(1).screens.empty());
}

TEST(GammaToolPropertyList, ImportFillsMissingValuesWithDefaults) {
    Json file = {{"groups", Json::array({{{"identifier", "G"}, {"networkIdentifier", "nG"}}})},
                 {"screens", Json::array({{{"networkIdentifier", "nA"}, {"content", "grayscaleTargets"}},
                                          {{"networkIdentifier", "nB"}, {"content", "sepia"}, {"name", 5}}})},
                 {"gammaPresets", Json::array({7})}};
    SceneCodingData imported = roundTrip(file);
    // The missing formatVersion reads as 0.
    EXPECT_EQ(imported.formatVersion, 0);
    // The preset 7 is not a dictionary, yet it still yields a preset with an empty name, absolute
    // blending and default red values rather than being skipped.
    ASSERT_EQ(imported.gammaPresets->size(), 1u);
    EXPECT_EQ(imported.gammaPresets->at(0).name, "");
    EXPECT_EQ(imported.gammaPresets->at(0).gamma.blendingMode, GammaBlendingMode::absolute);
    EXPECT_EQ(imported.gammaPresets->at(0).gamma.red, GammaValues{});

    const auto& screens = imported.groups->at(0).screens;
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].identifier, std::nullopt);
    // A missing remote identifier is taken from the network identifier.
    EXPECT_EQ(screens[0].remoteIdentifier, "nA");
    EXPECT_EQ(screens[0].name, "");
    EXPECT_EQ(screens[0].content, ContentMode::grayscaleTargets);
    // The unknown content "sepia" reads as transparent, and the non-string name 5 reads as empty.
    EXPECT_EQ(screens[1].content, ContentMode::transparent);
    EXPECT_EQ(screens[1].name, "");
    EXPECT_EQ(screens[0].saves, std::vector<SavedGammaCurve>{});
}

TEST(GammaToolPropertyList, EntriesWithoutNetworkIdentifierAreSkippedAndOneDefaultGroupRemains) {
    Json file = {{"formatVersion", 1},
                 {"groups",
                  Json::array({{{"identifier", "G"}}, {{"identifier", "H"}, {"networkIdentifier", 3}}, "x"})},
                 {"screens", Json::array({{{"networkIdentifier", "nA"}, {"group", "G"}},
                                          {{"identifier", "lost"}},
                                          {{"networkIdentifier", "nB"}}})}};
    // Every group entry is unusable: "G" has no network identifier, "H" has a numeric one, and "x"
    // is not a dictionary. So one default group is made instead.
    SceneCodingData imported = roundTrip(file);
    ASSERT_EQ(imported.groups->size(), 1u);
    const SceneGroupCodingData& group = imported.groups->front();
    ASSERT_TRUE(group.group.identifier);
    // Its identifier is a freshly made UUID, 36 characters long, and its gamma is the identity.
    EXPECT_EQ(group.group.identifier->size(), 36u); // a new UUID
    EXPECT_EQ(group.group.gamma, GammaCurve::identity());
    EXPECT_EQ(group.group.gammaPresets, std::vector<SavedGammaCurve>{});
    EXPECT_EQ(group.group.networkIdentifier, std::nullopt);
    // The screen without a network identifier is dropped. "nA" names the dropped group "G", so it
    // joins the default group.
    ASSERT_EQ(group.screens.size(), 2u);
    EXPECT_EQ(group.screens[0].networkIdentifier, "nA");
    EXPECT_EQ(group.screens[1].networkIdentifier, "nB");
}

TEST(GammaToolPropertyList, ScreensJoinTheirNamedGroupElseTheFirst) {
    Json file = {{"groups", Json::array({{{"identifier", "G"}, {"networkIdentifier", "nG"}},
                                         {{"identifier", "H"}, {"networkIdentifier", "nH"}}})},
                 {"screens", Json::array({{{"networkIdentifier", "nA"}, {"group", "H"}},
                                          {{"networkIdentifier", "nB"}, {"group", "nowhere"}},
                                          {{"networkIdentifier", "nC"}, {"group", 2}}})}};
    SceneCodingData imported = roundTrip(file);
    ASSERT_EQ(imported.groups->size(), 2u);
    ASSERT_EQ(imported.groups->at(1).screens.size(), 1u);
    // "nA" names "H" and joins the second group.
    EXPECT_EQ(imported.groups->at(1).screens[0].networkIdentifier, "nA");
    ASSERT_EQ(imported.groups->at(0).screens.size(), 2u);
    // An unknown name ("nowhere") and a non-string group (2) both fall back to the first group, in
    // file order.
    EXPECT_EQ(imported.groups->at(0).screens[0].networkIdentifier, "nB");
    EXPECT_EQ(imported.groups->at(0).screens[1].networkIdentifier, "nC");
}

TEST(GammaToolPropertyList, RepeatedIdentifiersAreDroppedSoEveryItemStaysReachable) {
    Json file = {{"groups", Json::array({{{"identifier", "G"}, {"networkIdentifier", "n1"}},
                                         {{"identifier", "G"}, {"networkIdentifier", "n2"}}})},
                 {"screens", Json::array({{{"identifier", "P"}, {"networkIdentifier", "nA"}},
                                          {{"identifier", "P"}, {"networkIdentifier", "nB"}}})}};
    SceneCodingData imported = roundTrip(file);
    // The later duplicate of "G" and of "P" loses its identifier but is still kept, so every item
    // stays in the list.
    EXPECT_EQ(imported.groups->at(0).group.identifier, "G");
    EXPECT_EQ(imported.groups->at(1).group.identifier, std::nullopt);
    // Neither screen names a group, so both join the first.
    EXPECT_EQ(imported.groups->at(0).screens.at(0).identifier, "P");
    EXPECT_EQ(imported.groups->at(0).screens.at(1).identifier, std::nullopt);
}

TEST(GammaToolPropertyList, AbsentFieldsAreNotWritten) {
    PlayerData bare;
    bare.networkIdentifier = "n";
    Json dictionary = gammaToolPropertyList(bare);
    // A bare player writes only two keys, its network identifier and gamma. dump() prints the
    // dictionary if the count is wrong.
    EXPECT_EQ(dictionary.size(), 2u) << dictionary.dump();
    EXPECT_TRUE(dictionary.contains("gamma"));
    // The absent name reads back as empty.
    EXPECT_EQ(playerDataFromGammaToolPropertyList(dictionary)->name, "");
}

} // namespace
} // namespace tandrel
