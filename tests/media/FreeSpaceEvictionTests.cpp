// Free-space eviction of the persistent cache: nothing goes while 500 MiB are free; otherwise the
// oldest items go first (within two minutes, the smallest) until the volume has enough again.
#include "media/FreeSpaceEviction.h"

#include "support/Seeds.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Entry = FreeSpaceEviction::FileEntry;
constexpr std::uint64_t MiB = 1024 * 1024;

// A volume whose free space is a fixed figure plus whatever the evicted items occupied.
struct FakeVolume {
    std::uint64_t freeBeforeEviction;
    std::uint64_t deletedBytes = 0;
    std::vector<fs::path> items;

    FreeSpaceEviction::SpaceQuery query() {
        return [this](const fs::path&, std::error_code&) -> std::optional<std::uint64_t> {
            std::uint64_t gone = 0;
            for (const fs::path& item : items) {
                if (!fs::exists(item))
                    gone += sizes.at(item.filename().string());
            }
            return freeBeforeEviction + gone;
        };
    }
    std::map<std::string, std::uint64_t> sizes;

    fs::path add(const fs::path& folder, const std::string& name, std::uint64_t size) {
        fs::path item = folder / name;
        std::ofstream(item).close();
        fs::resize_file(item, size); // sparse: takes no real space
        items.push_back(item);
        sizes[name] = size;
        return item;
    }
};

void evict(const fs::path& folder, FreeSpaceEviction::SpaceQuery query) {
    FreeSpaceEviction::setSpaceQuery(std::move(query));
    FreeSpaceEviction::makeFreeSpace(folder);
    FreeSpaceEviction::setSpaceQuery(nullptr);
}

TEST(FreeSpaceEviction, OrderIsOldestFirstThenSmallestThenPath) {
    Entry dayOld{86400.0 * 100, 300 * MiB, "/c/a"};
    Entry hourOld{86400.0 * 101 - 3600, 200 * MiB, "/c/b"};
    EXPECT_TRUE(FreeSpaceEviction::goesBefore(dayOld, hourOld));
    EXPECT_FALSE(FreeSpaceEviction::goesBefore(hourOld, dayOld));

    Entry older{1000.0, 50, "/c/z"};
    Entry youngerSmaller{1030.0, 10, "/c/y"}; // 30 s apart: size decides
    EXPECT_TRUE(FreeSpaceEviction::goesBefore(youngerSmaller, older));

    Entry undated{std::nullopt, 5, "/c/x"};
    EXPECT_TRUE(FreeSpaceEviction::goesBefore(undated, older));
    Entry bare{std::nullopt, std::nullopt, "/c/a"};
    EXPECT_TRUE(FreeSpaceEviction::goesBefore(bare, undated));
    EXPECT_FALSE(FreeSpaceEviction::goesBefore(bare, bare));
}

TEST(FreeSpaceEviction, SortStaysSoundWithTheIntransitiveOrder) {
    // Dates chained 100 s apart make the order intransitive; the sort must still return every entry.
    for (const std::uint32_t seed : testSeeds({7})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<Entry> entries;
        for (int i = 0; i < 200; ++i)
            entries.push_back({100.0 * static_cast<double>(random() % 50),
                               static_cast<std::int64_t>(random() % 1000), "/c/" + std::to_string(i)});
        std::vector<Entry> sorted = entries;
        FreeSpaceEviction::sortForEviction(sorted);
        ASSERT_EQ(sorted.size(), entries.size());
        std::set<fs::path> before, after;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            before.insert(entries[i].fileURL);
            after.insert(sorted[i].fileURL);
        }
        EXPECT_EQ(before, after);

        // Far-apart dates give a consistent order, which the sort must produce exactly.
        std::vector<Entry> spaced;
        for (int i = 0; i < 50; ++i)
            spaced.push_back({1000.0 * static_cast<double>((i * 37) % 50), 1, "/c/" + std::to_string(i)});
        FreeSpaceEviction::sortForEviction(spaced);
        for (std::size_t i = 1; i < spaced.size(); ++i)
            EXPECT_LT(*spaced[i - 1].creationDate, *spaced[i].creationDate);
    }
}

TEST(FreeSpaceEviction, EnoughSpaceDeletesNothing) {
    TemporaryFolder folder;
    for (std::uint64_t free : {600 * MiB, FreeSpaceEviction::freeSpaceTarget}) {
        FakeVolume volume{free};
        volume.add(folder.path(), "a", 10 * MiB);
        evict(folder.path(), volume.query());
        EXPECT_TRUE(fs::exists(folder.path() / "a")) << free;
    }
}

TEST(FreeSpaceEviction, DeletesUntilTheTargetIsReached) {
    // Files made now lie within two minutes of each other, so the smallest go first.
    TemporaryFolder folder;
    FakeVolume volume{100 * MiB};
    volume.add(folder.path(), "small", 150 * MiB);
    volume.add(folder.path(), "large", 300 * MiB);
    volume.add(folder.path(), "medium", 200 * MiB);
    evict(folder.path(), volume.query());
    // 100 + 150 = 250 MiB is not enough; + 200 = 450 MiB is not; + 300 = 750 MiB is.
    EXPECT_FALSE(fs::exists(folder.path() / "small"));
    EXPECT_FALSE(fs::exists(folder.path() / "medium"));
    EXPECT_FALSE(fs::exists(folder.path() / "large"));

    FakeVolume second{300 * MiB};
    second.add(folder.path(), "one", 100 * MiB);
    second.add(folder.path(), "two", 250 * MiB);
    second.add(folder.path(), "three", 400 * MiB);
    evict(folder.path(), second.query());
    EXPECT_FALSE(fs::exists(folder.path() / "one"));
    EXPECT_FALSE(fs::exists(folder.path() / "two")); // 300 + 100 + 250 = 650 MiB: enough
    EXPECT_TRUE(fs::exists(folder.path() / "three"));
}

TEST(FreeSpaceEviction, SubfolderGoesWholeAndUnreadableVolumeDeletesNothing) {
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "sub" / "deep");
    std::ofstream(folder.path() / "sub" / "deep" / "file").close();
    FakeVolume volume{10 * MiB};
    volume.items.push_back(folder.path() / "sub");
    volume.sizes["sub"] = 600 * MiB;
    evict(folder.path(), [](const fs::path&, std::error_code& error) {
        error = std::make_error_code(std::errc::io_error);
        return std::optional<std::uint64_t>();
    });
    EXPECT_TRUE(fs::exists(folder.path() / "sub" / "deep" / "file"));
    evict(folder.path(), volume.query());
    EXPECT_FALSE(fs::exists(folder.path() / "sub"));
    // No cache folder at all: nothing happens.
    evict(folder.path() / "missing", volume.query());
}

} // namespace
} // namespace tandrel
