// The registered settings answer only where the user set nothing, and the appearance setting reads
// 1 as light, 2 as dark and anything else as the system's.
#include "app/ApplicationSettings.h"
#include "media/server/DownloadSerializer.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The defaults sit on in-memory storage, so until the test sets a value every answer comes from
// the registered defaults.
TEST(ApplicationSettings, RegisteredValuesGiveWayToTheUsersAndComeBack) {
    NotificationCenter center;
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    registerApplicationDefaults(defaults);
    // Thirteen values are registered; the welcome flag reads on, the transfer concurrency reads 1,
    // and of the two "Sec#" keys one reads on and one off.
    EXPECT_EQ(applicationDefaults().size(), 13u);
    EXPECT_TRUE(defaults.boolForKey(showWelcomeAtLaunchKey));
    EXPECT_EQ(fileTransferConcurrency(defaults.integerForKey(fileTransferConcurrencyKey)), 1);
    EXPECT_TRUE(defaults.boolForKey("Sec#2.2"));
    EXPECT_FALSE(defaults.boolForKey("Sec#2.3"));

    // A value the user sets takes precedence, and removing it brings the registered 120 back
    // rather than zero.
    defaults.set("FileTransferTimeout", 30);
    EXPECT_EQ(defaults.integerForKey("FileTransferTimeout"), 30);
    defaults.remove("FileTransferTimeout");
    EXPECT_EQ(defaults.integerForKey("FileTransferTimeout"), 120);

    EXPECT_EQ(appearanceSetting(defaults.integerForKey(appAppearanceKey)), Appearance::system);
}

TEST(ApplicationSettings, Appearance) {
    const std::pair<std::int64_t, Appearance> cases[] = {
        {0, Appearance::system}, {1, Appearance::light},   {2, Appearance::dark},
        {5, Appearance::system}, {-1, Appearance::system},
    };
    // 5 above and -1 below the known range both fall back to the system appearance, like 0.
    for (auto [stored, appearance] : cases)
        EXPECT_EQ(appearanceSetting(stored), appearance) << stored;
}

} // namespace
} // namespace tandrel
