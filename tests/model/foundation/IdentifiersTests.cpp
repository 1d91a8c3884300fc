// Identifiers and digests: random identifiers use only base58 characters; the URL digest and the
// file key reproduce the keys of names already stored in documents and caches.

#include "model/foundation/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace tandrel {
namespace {

TEST(RandomIdentifier, HasTheRequestedLengthAndOnlyBase58Characters) {
    EXPECT_EQ(randomIdentifier(0), "");
    std::set<char> seen;
    for (int round = 0; round < 200; ++round) {
        std::string identifier = randomIdentifier(7);
        ASSERT_EQ(identifier.size(), 7u);
        for (char character : identifier) {
            ASSERT_NE(base58Alphabet.find(character), std::string_view::npos) << identifier;
            seen.insert(character);
        }
    }
    // 1400 draws reach nearly every one of the 58 characters; a broken mapping would reach few.
    EXPECT_GT(seen.size(), 50u);
    EXPECT_NE(randomIdentifier(7), randomIdentifier(7));
}

TEST(UrlDigest, MatchesStoredNames) {
    EXPECT_EQ(urlDigest(""), "1111111");
    EXPECT_EQ(urlDigest("abc"), "5D95Eyw");
    EXPECT_EQ(urlDigest("https://example.com/clip.mov"), urlDigest("https://example.com/clip.mov"));
    EXPECT_NE(urlDigest("https://example.com/clip.mov"), urlDigest("https://example.com/clip.mow"));
}

TEST(FileKey, FromAttributes) {
    struct Case {
        double creation;
        double modification;
        std::int64_t size;
        const char* key;
    };
    const Case cases[] = {
        {100, 200, 10, "HE11111"}, // v = 870, 870 XOR 100 = 770
        {-1000, 0, 0, "Kg11111"},  // v = -2500: first digit from the unsigned pattern
        {0, 0, 0, "1111111"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileKeyFromAttributes(c.creation, c.modification, c.size), c.key) << c.creation;
}

TEST(FileKey, NoneWhenTheDatesLeave64Bits) {
    EXPECT_EQ(fileKeyFromAttributes(3e18, 1e18, 0), std::nullopt);
    EXPECT_EQ(fileKeyFromAttributes(-4e18, 0, 0), std::nullopt);
    EXPECT_EQ(fileKeyFromAttributes(std::nan(""), 0, 0), std::nullopt);
    EXPECT_EQ(fileKeyFromAttributes(0, INFINITY, 0), std::nullopt);
}

TEST(FileKey, OnlyRegularFilesHaveOne) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("tandrel-filekey-" + randomIdentifier(7));
    fs::create_directories(folder);
    fs::path file = folder / "clip.mov";
    std::ofstream(file) << "frames";
    fs::create_directory_symlink(folder, folder / "link");

    EXPECT_EQ(fileKey(folder), std::nullopt);
    EXPECT_EQ(fileKey(folder / "link"), std::nullopt);
    EXPECT_EQ(fileKey(folder / "missing.mov"), std::nullopt);
    // Whether the file system records creation dates decides whether there is a key; when there
    // is one it stays the same for the unchanged file.
    auto key = fileKey(file);
    if (key) {
        EXPECT_EQ(key->size(), 7u);
        EXPECT_EQ(fileKey(file), key);
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace tandrel
