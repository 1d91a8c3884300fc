// Recent documents: the most recent first, each once, at most ten; their folders shown with the home
// folder as "~" only where the folder really lies in it.
#include "app/RecentDocuments.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Notes 0 through 11 and then 5 again. The repeat moves 5 to the front instead of adding a copy,
// and the cap of ten drops the oldest, 0 and 1, so the list reads 5, 11, 10, 9, 8, 7, 6, 4, 3, 2.
TEST(RecentDocuments, MostRecentFirstEachOnceAtMostTen) {
    NotificationCenter center;
    UserDefaults defaults(std::make_unique<InMemoryUserDefaultsStorage>(), center);
    RecentDocuments recents(defaults);
    EXPECT_TRUE(recents.paths().empty());
    for (int at = 0; at < 12; ++at)
        recents.note("/shows/" + std::to_string(at) + ".tandrel");
    recents.note("/shows/5.tandrel");
    auto paths = recents.paths();
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths[0], "/shows/5.tandrel");
    EXPECT_EQ(paths[1], "/shows/11.tandrel");
    EXPECT_EQ(paths[9], "/shows/2.tandrel");

    // paths() reads the setting afresh on each call. Entries that are not strings, or are empty
    // strings, are skipped, and a value that is not a list reads as no documents at all.
    defaults.set(RecentDocuments::settingsKey, Json::array({"/a.tandrel", 7, "", "/b.tandrel"}));
    EXPECT_EQ(recents.paths(), (std::vector<std::filesystem::path>{"/a.tandrel", "/b.tandrel"}));
    defaults.set(RecentDocuments::settingsKey, "not a list");
    EXPECT_TRUE(recents.paths().empty());
}

TEST(RecentDocuments, DisplayedFolder) {
    struct Case {
        std::string path;
        std::string home;
        std::string shown;
    };
    // The home must match whole path components, so "/Users/anna" under home "/Users/ann" shows in
    // full. A trailing slash on the home changes nothing, and a file at the root shows "/".
    const Case cases[] = {
        {"/Users/ann/Shows/Gala.tandrel", "/Users/ann", "~/Shows"},
        {"/Users/ann/Gala.tandrel", "/Users/ann", "~"},
        {"/Volumes/Stage/Gala.tandrel", "/Users/ann", "/Volumes/Stage"},
        {"/Users/anna/x/Gala.tandrel", "/Users/ann", "/Users/anna/x"},
        {"/Users/ann/Shows/Gala.tandrel", "/Users/ann/", "~/Shows"},
        {"/Gala.tandrel", "/Users/ann", "/"},
        {"/home/ann/a/b/Gala.tandrel", "/home/ann", "~/a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayedFolder(c.path, c.home), c.shown) << c.path << " in " << c.home;
}

} // namespace
} // namespace tandrel
