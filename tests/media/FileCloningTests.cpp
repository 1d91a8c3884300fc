// Copies of media that share data where they may: hard links only when allowed, never over an
// existing file, never through a symbolic link, folders entry by entry; and which copies are known
// to hold their source's bytes without reading them.
#include "media/FileCloning.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}
std::string read(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}
ino_t inode(const fs::path& file) {
    struct stat attributes {};
    ::stat(file.c_str(), &attributes);
    return attributes.st_ino;
}

TEST(FileCloning, HardLinksOnlyWhenAllowedAndKeepsModificationTime) {
    TemporaryFolder folder;
    fs::path source = folder.path() / "clip.mov";
    write(source, "frames");
    fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(24));

    cloneItem(source, folder.path() / "linked.mov", FileSharing::hardLinkAllowed);
    EXPECT_EQ(inode(folder.path() / "linked.mov"), inode(source));

    cloneItem(source, folder.path() / "copied.mov", FileSharing::copyOnWrite);
    EXPECT_NE(inode(folder.path() / "copied.mov"), inode(source));
    EXPECT_EQ(read(folder.path() / "copied.mov"), "frames");
    EXPECT_EQ(fs::last_write_time(folder.path() / "copied.mov"), fs::last_write_time(source));
    // The copy does not change with the original.
    write(source, "edited");
    EXPECT_EQ(read(folder.path() / "copied.mov"), "frames");
}

TEST(FileCloning, ExistingTargetIsAnErrorAndStaysUnchanged) {
    TemporaryFolder folder;
    write(folder.path() / "a", "new");
    write(folder.path() / "b", "old");
    for (FileSharing sharing : {FileSharing::hardLinkAllowed, FileSharing::copyOnWrite}) {
        try {
            cloneItem(folder.path() / "a", folder.path() / "b", sharing);
            FAIL() << "copied over an existing file";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::file_exists);
        }
        EXPECT_EQ(read(folder.path() / "b"), "old");
    }
}

// A source that went and a copy its owner cancelled each fail with their reason, and leave no target.
TEST(FileCloning, AMissingSourceOrACancelledCopyFailsWithItsReasonAndLeavesNoTarget) {
    TemporaryFolder folder;
    write(folder.path() / "a", std::string(1 << 20, 'a'));
    const std::atomic<bool> cancelled{true};
    struct Case {
        const char* source;
        const std::atomic<bool>* cancelled;
        std::errc reason;
    };
    for (const Case& each : {Case{"missing", nullptr, std::errc::no_such_file_or_directory},
                             Case{"a", &cancelled, std::errc::operation_canceled}}) {
        SCOPED_TRACE(each.source);
        try {
            cloneItem(folder.path() / each.source, folder.path() / "c", FileSharing::copyOnWrite,
                      each.cancelled);
            FAIL() << "no failure";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), each.reason);
        }
        EXPECT_FALSE(fs::exists(folder.path() / "c"));
    }
}

TEST(FileCloning, FoldersAreCopiedWithoutTheirSymbolicLinks) {
    TemporaryFolder folder;
    fs::create_directories(folder.path() / "bundle" / "inner");
    write(folder.path() / "bundle" / "inner" / "frame.png", "png");
    write(folder.path() / "secret", "private");
    fs::create_symlink(folder.path() / "secret", folder.path() / "bundle" / "link.mov");
    fs::create_symlink(folder.path() / "secret", folder.path() / "link.mov");

    cloneItem(folder.path() / "bundle", folder.path() / "copy", FileSharing::hardLinkAllowed);
    EXPECT_EQ(read(folder.path() / "copy" / "inner" / "frame.png"), "png");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path() / "copy" / "link.mov")));

    EXPECT_FALSE(isCopyableMediaItem(folder.path() / "link.mov"));
    EXPECT_THROW(cloneItem(folder.path() / "link.mov", folder.path() / "x.mov", FileSharing::copyOnWrite),
                 fs::filesystem_error);
}

// Only a copy this process made, of a file not written since (nor written moments before it), is
// known to hold its source's bytes; equal bytes and times alone are no proof.
TEST(FileCloning, OnlyAnUnchangedCopyIsKnownToHoldItsSourcesBytes) {
    TemporaryFolder folder;
    const fs::path source = folder.path() / "source.mov", fresh = folder.path() / "fresh.mov",
                   same = folder.path() / "same.mov", copy = folder.path() / "copy.mov";
    for (const fs::path& file : {source, fresh, same})
        write(file, "picture");
    fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(1));
    fs::last_write_time(same, fs::last_write_time(source));
    cloneItem(source, copy, FileSharing::copyOnWrite);
    cloneItem(fresh, folder.path() / "fresh copy.mov", FileSharing::copyOnWrite);

    EXPECT_TRUE(knownSameBytes(source, copy));
    EXPECT_TRUE(knownSameBytes(copy, source));
    EXPECT_TRUE(knownSameBytes(source, source));
    EXPECT_FALSE(knownSameBytes(source, same)) << "equal bytes and time, but no copy of it";
    EXPECT_FALSE(knownSameBytes(fresh, folder.path() / "fresh copy.mov"))
        << "a source written a moment ago may be written again within the same time stamp";
    EXPECT_FALSE(knownSameBytes(source, folder.path() / "missing.mov"));

    std::ofstream(copy, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << "picturE";
    EXPECT_EQ(read(copy), "picturE");
    EXPECT_FALSE(knownSameBytes(source, copy)) << "written in place since";
}

} // namespace
} // namespace tandrel
