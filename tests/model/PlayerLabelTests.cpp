// Labels and common values the lists and inspectors show for players: the kind label of each
// profile, a player's profile description, and the three-way common value of several players.
#include "SceneFixture.h"
#include "model/CommonValue.h"
#include "model/records/ProfileLabel.h"

namespace tandrel {
namespace {

TEST(PlayerLabel, FirstWordsExtraTextAndDeviceOfEachProfile) {
    struct Case {
        std::optional<Profile> profile;
        std::optional<std::string_view> extra;
        std::string label;
    };
    // An absent extra text leaves out the text and its space, while an empty one keeps both
    // spaces, giving "Player  —"; an absent profile gets the same label as gammaControl.
    const Case cases[] = {
        {Profile::iPadPlayer, "2.1", "Lorvane Player 2.1 \u2014 iPad"},
        {Profile::appleTVPlayer, std::nullopt, "Lorvane Player \u2014 Apple TV"},
        {Profile::iPhonePlayer, "", "Lorvane Player  \u2014 iPhone"},
        {Profile::macPlayer, "3", "Lorvane Player 3 \u2014 Mac"},
        {Profile::gammaControl, "1.0", "Gamma Control 1.0 \u2014 Mac"},
        {std::nullopt, "1.0", "Gamma Control 1.0 \u2014 Mac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playerProfileLabel(c.profile, c.extra), c.label);
}

// The result is optional<optional<string>>: an empty outer value means the list is empty or its
// values differ, and an empty inner value means every entry is absent.
TEST(CommonValue, EmptyOrDifferingListsAreMixedAndAbsentEqualsOnlyAbsent) {
    using Texts = std::vector<std::optional<std::string>>;
    EXPECT_EQ(commonOptionalString(Texts{}), std::nullopt);
    // std::in_place builds the outer value holding an empty inner one, which is the common absent
    // value.
    EXPECT_EQ(commonOptionalString(Texts{std::nullopt, std::nullopt}),
              std::optional<std::optional<std::string>>(std::in_place))
        << "a common absent value";
    // An absent entry matches only another absent entry, whichever side it is on.
    EXPECT_EQ(commonOptionalString(Texts{std::nullopt, "a"}), std::nullopt);
    EXPECT_EQ(commonOptionalString(Texts{"a", std::nullopt}), std::nullopt);
    EXPECT_EQ(commonOptionalString(Texts{"a", "a"}), std::optional<std::optional<std::string>>("a"));
    // As with strings, an empty list has no common value.
    EXPECT_EQ(commonBool({}), std::nullopt);
    EXPECT_EQ(commonBool(std::array{true, true}), true);
    EXPECT_EQ(commonBool(std::array{true, false}), std::nullopt);
    EXPECT_EQ(commonString(std::vector<std::string>{"x", "y"}), std::nullopt);
}

class ProfileDescription : public SceneFixture {};

TEST_F(ProfileDescription, OnlyKnownProfilesAreDescribedWithTheRecordsVersion) {
    PlayerData record;
    record.profile = "iPadPlayer";
    record.version = "2.1";
    auto player = addPlayer("Pad", nullptr, record);
    EXPECT_EQ(player->profileDescription(), "Lorvane Player 2.1 \u2014 iPad");
    // A profile string that names no known profile gives no description.
    player->modifyData([](PlayerData& data) { data.profile = "toaster"; });
    EXPECT_EQ(player->profileDescription(), std::nullopt);
    player->modifyData([](PlayerData& data) { data.profile.reset(); });
    EXPECT_EQ(player->profileDescription(), std::nullopt);
    // The group is expected to give no description even while its player has one.
    EXPECT_EQ(mainGroup()->profileDescription(), std::nullopt) << "a group has no profile of its own";
}

} // namespace
} // namespace tandrel
