// The player record: all 45 fields survive JSON and property lists, only "gamma" is required,
// enumerations decode by their own rules, and a networked screen becomes a record with its
// profile and capabilities assumed where it reports none.
#include "model/foundation/coding/Coding.h"
#include "model/records/PlayerData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tandrel {
namespace {

// The required "gamma" value every test record starts with.
const char* neutralGamma = "[1,0.0,1.0,1.0,0.0,1.0,1.0,0.0,1.0,1.0,0.0,1.0,1.0]";

// Puts gamma first and appends the rest after a comma only when it is not empty.
std::string withGamma(const std::string& rest) {
    return std::string(R"({"gamma":)") + neutralGamma + (rest.empty() ? "" : "," + rest) + "}";
}

// Reads the sample array from the test data directory and takes its first record; at(0) throws if
// the array is empty.
PlayerData fullRecord() {
    std::ifstream file(TANDREL_TEST_DATA "/records/player-data.json");
    std::stringstream text;
    text << file.rdbuf();
    return decodeJSON<std::vector<PlayerData>>(text.str()).at(0);
}

TEST(PlayerData, EveryFieldRoundTrips) {
    PlayerData record = fullRecord();
    Json tree = toTree(record);
    // 45 keys mean every field is set, so removing each key below covers every field.
    ASSERT_EQ(tree.size(), 45u) << "every field of the sample is set";
    EXPECT_EQ(decodeJSON<PlayerData>(encodeJSON(record)), record);
    EXPECT_EQ(decodePlist<PlayerData>(encodePlist(record, PlistFormat::binary)), record);
    EXPECT_EQ(decodePlist<PlayerData>(encodePlist(record, PlistFormat::xml)), record);
    // Each field on its own: removing it gives a different record that still round-trips.
    for (const auto& [key, value] : tree.items()) {
        // Gamma is required, so removing it would fail decoding instead of giving a smaller
        // record.
        if (key == "gamma")
            continue;
        Json without = tree;
        without.erase(key);
        auto smaller = fromTree<PlayerData>(without);
        EXPECT_NE(smaller, record) << key;
        EXPECT_EQ(decodePlist<PlayerData>(encodePlist(smaller)), smaller) << key;
    }
}

// Unknown keys are ignored and not written back, so the record equals a default one; without gamma
// decoding throws even when other fields are present.
TEST(PlayerData, OnlyGammaIsRequired) {
    auto record = decodeJSON<PlayerData>(withGamma(R"("zzz":{"a":1})"));
    EXPECT_EQ(record, PlayerData{});
    EXPECT_EQ(encodeJSON(record), withGamma(""));
    EXPECT_THROW(decodeJSON<PlayerData>("{}"), CodingError);
    EXPECT_THROW(decodeJSON<PlayerData>(R"({"name":"A"})"), CodingError);
}

// These values fall back instead of throwing: layout 7 to fillScreen, slice 5 and blurType -1 to
// no, content "plaid" to transparent.
TEST(PlayerData, FieldTypesDecodeByTheirOwnRules) {
    auto record =
        decodeJSON<PlayerData>(withGamma(R"("layout":7,"slice":5,"blurType":-1,"content":"plaid")"));
    EXPECT_EQ(record.layout, CanvasLayout::fillScreen);
    EXPECT_EQ(record.slice, ScreenSlicing::no);
    EXPECT_EQ(record.blurType, BlurType::no);
    EXPECT_EQ(record.content, ContentMode::transparent);
    // refreshRate decodes only from a string naming a known rate: "29.97" works, while "60.0",
    // "Auto" and the number 60 throw, like the other wrongly shaped values listed.
    EXPECT_EQ(decodeJSON<PlayerData>(withGamma(R"("refreshRate":"29.97")")).refreshRate,
              RefreshRate::fps29_97);
    for (const char* bad : {R"("refreshRate":"60.0")", R"("refreshRate":"Auto")", R"("refreshRate":60)",
                            R"("capabilities":"7")", R"("margins":[0.1,"a"])", R"("availableModes":[[1920]])",
                            R"("grid":{"rows":2})", R"("gammaPresets":[{"name":"x"}])"})
        EXPECT_THROW(decodeJSON<PlayerData>(withGamma(bad)), CodingError) << bad;
}

// A grid from a document is mended: rows -3 and cols 0 become 1, the gaps are kept.
TEST(PlayerData, MendsGridsFromDocuments) {
    auto record = decodeJSON<PlayerData>(withGamma(R"("grid":{"rows":-3,"cols":0,"hGap":0.1,"vGap":0})"));
    EXPECT_EQ(record.grid, (SliceGrid{1, 1, 0.1, 0}));
}

// id() prefers identifier, then networkIdentifier, and otherwise gives an empty string;
// capabilities count in equality.
TEST(PlayerData, Identity) {
    EXPECT_EQ(PlayerData{}.id(), "");
    EXPECT_EQ(PlayerData{.networkIdentifier = "A1@N"}.id(), "A1@N");
    EXPECT_EQ((PlayerData{.identifier = "P", .networkIdentifier = "A1@N"}.id()), "P");
    EXPECT_NE(PlayerData{.capabilities = 3}, PlayerData{.capabilities = 7});
}

// Without a reported profile, profile and capabilities depend on playing: not playing gives
// "gammaControl" and 2, playing gives another profile and 19.
TEST(PlayerData, FromNetworkedScreen) {
    GScreenData screen{"A1@N", "A1", "Studio", GScreenInfo{.local = true}};
    auto data = PlayerData::fromScreenData(screen);
    EXPECT_FALSE(data.identifier);
    EXPECT_EQ(data.networkIdentifier, "A1@N");
    EXPECT_EQ(data.remoteIdentifier, "A1");
    EXPECT_EQ(data.name, "Studio");
    EXPECT_EQ(data.gamma, GammaCurve::identity());
    EXPECT_EQ(data.content, ContentMode::transparent);
    EXPECT_EQ(data.profile, "gammaControl");
    EXPECT_EQ(data.capabilities, 2);
    EXPECT_FALSE(data.playing); // playback state is not taken from the report

    screen.info.playing = true;
    EXPECT_EQ(PlayerData::fromScreenData(screen).profile, "appleTVPlayer");
    EXPECT_EQ(PlayerData::fromScreenData(screen).capabilities, 19);
    // A reported profile is kept with capabilities 3, and reported capabilities, gamma and content
    // win; the reported version is not copied.
    screen.info.profile = "toaster";
    EXPECT_EQ(PlayerData::fromScreenData(screen).profile, "toaster");
    EXPECT_EQ(PlayerData::fromScreenData(screen).capabilities, 3);
    screen.info.capabilities = 99;
    screen.info.gamma = GammaCurve{.blendingMode = GammaBlendingMode::absolute};
    screen.info.content = ContentMode::grayscaleTargets;
    screen.info.version = "3.2";
    auto reported = PlayerData::fromScreenData(screen);
    EXPECT_EQ(reported.capabilities, 99);
    EXPECT_EQ(reported.gamma.blendingMode, GammaBlendingMode::absolute);
    EXPECT_EQ(reported.content, ContentMode::grayscaleTargets);
    EXPECT_FALSE(reported.version);
}

} // namespace
} // namespace tandrel
