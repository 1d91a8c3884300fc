// Media container storage: import naming and staging, name resolution, rebinding, copying into a
// package, staging a package, and the clean-ups of the staging area, which spare unsaved media.
#include "media/MediaContainer.h"

#include "media/FreeSpaceEviction.h"
#include "media/MediaNaming.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/NotificationCenter.h"
#include "support/StagingAreaFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Policy = MediaContainer::CachePolicy;

// Sorted so that tests can compare against a fixed vector whatever order the directory yields;
// directory_iterator throws filesystem_error if the folder does not exist, so a passing call also
// proves the folder was made.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The observer is registered before the action runs and removed when the function returns, so only
// posts delivered to it before the action returns are counted. A null object counts posts from any
// sender.
int countPosts(std::string_view name, ObjectIdentity object, const std::function<void()>& action) {
    int count = 0;
    ScopedObserver observer(std::string(name), object, [&count](const Notification&) { ++count; });
    action();
    return count;
}

// Counts the resets a container hands to its extensions.
struct ResetCounter : MediaContainer::Extension {
    explicit ResetCounter(MediaContainer&) {}
    void resetCaches() override { ++resets; }
    void forgetFailure(const MediaName& name) override { forgotten.push_back(name.rawValue); }
    void endWork() override {}
    // resets counts resetCaches calls. forgotten keeps every name passed to forgetFailure in
    // order, duplicates included, so two re-imports of one file leave the name twice.
    int resets = 0;
    std::vector<std::string> forgotten;
};

using MediaContainerStorage = StagingAreaFixture;

TEST_F(MediaContainerStorage, ImportNamesTheFileAfterItsNameAndKey) {
    fs::path file = makeFile("Opening Titles.mov");
    auto container = MediaContainer::make(Policy::temporary);
    MediaName name = container->importFile(file);
    // The name is the file's stem, a tilde, the key fileKey gives for that file, then the original
    // extension: "Opening Titles~" + key + ".mov".
    EXPECT_EQ(name.rawValue, "Opening Titles~" + *fileKey(file) + ".mov");

    fs::path staging = container->stagingDirectoryURL();
    EXPECT_EQ(staging.parent_path(), area());
    // The staging folder is a direct child of the staging area, named "Media-" followed by seven
    // characters from the class in the pattern.
    EXPECT_TRUE(std::regex_match(staging.filename().string(), std::regex("Media-[1-9A-HJ-NP-Za-km-z]{7}")));
    EXPECT_EQ(entries(staging), std::vector<std::string>{name.rawValue});
    // Read just after the first import: nothing is forgotten yet. Each of the two re-imports below
    // forgets the name once.
    EXPECT_EQ(container->extension<ResetCounter>().forgotten, std::vector<std::string>{});

    // The same file again, and the staged copy itself: the same name, still one file.
    EXPECT_EQ(container->importFile(file), name);
    // Importing the staged copy itself maps back to the same name and adds no second file.
    EXPECT_EQ(container->importFile(staging / name.rawValue), name);
    EXPECT_EQ(entries(staging), std::vector<std::string>{name.rawValue});
    EXPECT_EQ(container->extension<ResetCounter>().forgotten,
              (std::vector<std::string>{name.rawValue, name.rawValue}));

    // Another file of the same name but another size is another media.
    fs::path other = root.path() / "elsewhere" / "Opening Titles.mov";
    fs::create_directories(other.parent_path());
    std::ofstream(other) << "longer media";
    // Same file name, different contents and size: the key differs, so the name does too, and
    // staging now holds two files.
    EXPECT_NE(container->importFile(other), name);
    EXPECT_EQ(entries(staging).size(), 2u);

    // A file fetched from a URL is named after the URL.
    EXPECT_EQ(container->mediaName(file, "http://host/a.mov", true).rawValue,
              cachedFileName("http://host/a.mov"));
    EXPECT_THROW(container->importFile(root.path() / "missing.mov"), fs::filesystem_error);
}

TEST_F(MediaContainerStorage, ResolvesNamesToStagedThenPackageFiles) {
    fs::path package = root.path() / "Show.scene";
    fs::create_directories(MediaContainer::packageMediaFolder(package));
    auto container = MediaContainer::make(MediaContainer::packageMediaFolder(package), Policy::temporary);
    fs::path staging = container->stagingDirectoryURL();
    fs::path media = package / "Media";

    // With no staged copy, a plain name resolves into the package's Media folder even when no file
    // is there.
    EXPECT_EQ(container->url(MediaName{"missing.mov"}), media / "missing.mov");
    container->createStagingDirectory();
    std::ofstream(staging / "staged.mov") << "x";
    EXPECT_EQ(container->url(MediaName{"staged.mov"}), staging / "staged.mov");
    std::string url = "http://10.0.0.5:48184/media/clip.mov";
    // A URL used as a name resolves to its cached file name inside the package's media folder.
    EXPECT_EQ(container->url(MediaName{url}), media / cachedFileName(url));

    auto loose = MediaContainer::make(Policy::temporary);
    // Without a package, unstaged names fall back to the staging folder.
    EXPECT_EQ(loose->url(MediaName{"missing.mov"}), loose->stagingDirectoryURL() / "missing.mov");
    // Names from documents and peers never leave the container's folders.
    for (const std::string& bad :
         {std::string("../../etc/passwd"), std::string("a/b.mov"), std::string(".."), std::string("."),
          std::string(""), std::string("x\\y"), std::string("n\0ul", 4), std::string(300, 'a')})
        EXPECT_EQ(container->url(MediaName{bad}), std::nullopt) << bad;
}

TEST_F(MediaContainerStorage, RebindingAnnouncesEachChangedFolder) {
    fs::path first = root.path() / "A.scene" / "Media";
    auto container = MediaContainer::make(first, Policy::temporary);
    fs::path staging = container->stagingDirectoryURL();
    container->createStagingDirectory();

    // Rebinding to the folder already set posts nothing and keeps the same staging folder.
    EXPECT_EQ(countPosts(MediaContainer::directoryDidChangeNotification, container.get(),
                         [&] { container->setMediaDirectoryURL(first); }),
              0);
    EXPECT_EQ(container->stagingDirectoryURL(), staging);

    fs::path second = root.path() / "B.scene" / "Media";
    // A temporary container moved to another package changes both its media folder and its staging
    // folder, hence two posts. The old staging folder is left on disk.
    EXPECT_EQ(countPosts(MediaContainer::directoryDidChangeNotification, container.get(),
                         [&] { container->setMediaDirectoryURL(second); }),
              2);
    EXPECT_EQ(container->mediaDirectoryURL(), second);
    EXPECT_NE(container->stagingDirectoryURL(), staging);
    EXPECT_TRUE(fs::exists(staging));

    auto persistent = MediaContainer::make(Policy::persistent);
    // The persistent policy always stages into the shared cache folder, so rebinding changes only
    // the media folder and posts once.
    EXPECT_EQ(persistent->stagingDirectoryURL(), area() / "Media-PersistentCache");
    EXPECT_EQ(countPosts(MediaContainer::directoryDidChangeNotification, persistent.get(),
                         [&] { persistent->setMediaDirectoryURL(second); }),
              1);
}

TEST_F(MediaContainerStorage, CopiesMediaIntoAPackageByHardLink) {
    auto container = MediaContainer::make(Policy::temporary);
    MediaName clip = container->importFile(makeFile("clip.mov", "video"));
    MediaName still = container->importFile(makeFile("still.png", "image"));
    fs::path staging = container->stagingDirectoryURL();
    std::ofstream(staging / derivedFileName(clip.rawValue, "thumb.png")) << "thumb";

    fs::path nothing = root.path() / "Empty.scene" / "Media";
    // An empty set copies nothing, but the destination folder is still created, since entries
    // would throw on a missing folder.
    auto empty = container->copyMedia(nothing, std::unordered_set<MediaName>{});
    EXPECT_TRUE(entries(nothing).empty());
    EXPECT_EQ(empty->mediaDirectoryURL(), nothing);

    fs::path only = root.path() / "Only.scene" / "Media";
    // Copying only the clip also brings along its derived thumbnail.
    container->copyMedia(only, std::unordered_set<MediaName>{clip});
    std::vector<std::string> expected{derivedFileName(clip.rawValue, "thumb.png"), clip.rawValue};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(only), expected);

    // Everything: the listed thumbnail is copied once, not a second time as a derived file.
    fs::path all = root.path() / "All.scene" / "Media";
    // With no set, every staged file is copied: two media files plus the thumbnail makes three.
    auto saved = container->copyMedia(all);
    EXPECT_EQ(entries(all).size(), 3u);
    EXPECT_EQ(saved->cachePolicy(), Policy::temporary);
    EXPECT_EQ(saved->mediaDirectoryURL(), all);
    struct stat staged {
    }, packaged{};
    ::stat((staging / still.rawValue).c_str(), &staged);
    ::stat((all / still.rawValue).c_str(), &packaged);
    // Equal inode numbers show that the package file is a hard link to the staged file, not a copy
    // of its bytes.
    EXPECT_EQ(staged.st_ino, packaged.st_ino);

    // Saving the saved container into its own folder again copies nothing and fails nothing.
    EXPECT_NO_THROW(saved->copyMedia(all));
}

TEST_F(MediaContainerStorage, StagesAPackageWithoutReplacingOrFollowingLinks) {
    fs::path media = root.path() / "Show.scene" / "Media";
    fs::create_directories(media);
    std::ofstream(media / "clip.mov") << "package";
    std::ofstream(media / "kept.mov") << "package";
    std::ofstream(root.path() / "secret") << "private";
    fs::create_symlink(root.path() / "secret", media / "link.mov");

    auto container = MediaContainer::make(media, Policy::temporary);
    fs::path staging = container->stagingDirectoryURL();
    container->createStagingDirectory();
    // A staged file with the same name as a package file must survive staging. The read below
    // still finds "staged", not "package".
    std::ofstream(staging / "kept.mov") << "staged";
    container->stageMediaDirectory();
    // The symbolic link in the package is not staged; only the two regular files are.
    EXPECT_EQ(entries(staging), (std::vector<std::string>{"clip.mov", "kept.mov"}));
    std::ifstream kept(staging / "kept.mov");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "staged");
    EXPECT_EQ(container->mediaDirectoryNames().size(), 3u);
    EXPECT_EQ(container->stagedMediaNames().size(), 3u);
}

// A save's snapshot takes the folders as set, without a look at the disk; what reads a media folder
// that is a symbolic link reads nothing of it, in the snapshot as in the container.
TEST_F(MediaContainerStorage, ASnapshotTakesALinkedMediaFolderAsSetAndReadsNothingOfIt) {
    fs::path privateFolder = root.path() / "private";
    fs::create_directories(privateFolder);
    std::ofstream(privateFolder / "clip.mov") << "private";
    fs::create_directories(root.path() / "Show.scene");
    const fs::path media = root.path() / "Show.scene" / "Media";
    // The package's Media folder is itself a directory link pointing at a folder outside the
    // package.
    fs::create_directory_symlink(privateFolder, media);
    auto container = MediaContainer::make(media, Policy::temporary);
    auto snapshot = MediaContainer::makeCopy(*container);
    EXPECT_EQ(snapshot->folders().media, media);
    EXPECT_EQ(snapshot->stagingDirectoryURL(), container->stagingDirectoryURL());
    for (const auto& each : {container, snapshot}) {
        EXPECT_EQ(each->stagedMediaNames(), std::vector<MediaName>{});
        // Neither the container nor its snapshot resolves a name into the linked folder.
        EXPECT_NE(each->url(MediaName{"clip.mov"}), media / "clip.mov");
    }
    const fs::path saved = root.path() / "Copy.scene" / "Media";
    snapshot->copyMedia(saved);
    // The copy creates the destination but takes nothing through the link, so it is empty.
    EXPECT_EQ(entries(saved), std::vector<std::string>{});
}

TEST_F(MediaContainerStorage, RemovingTheStagingDirectoryKeepsThePersistentCache) {
    auto temporary = MediaContainer::make(Policy::temporary);
    auto persistent = MediaContainer::make(Policy::persistent);
    temporary->importFile(makeFile("a.mov"));
    persistent->importFile(makeFile("b.mov"));
    // The temporary staging folder is deleted. The persistent cache keeps its single imported
    // file.
    temporary->removeStagingDirectory();
    persistent->removeStagingDirectory();
    EXPECT_FALSE(fs::exists(temporary->stagingDirectoryURL()));
    EXPECT_EQ(entries(persistent->stagingDirectoryURL()).size(), 1u);
    // Removing a staging folder that is already gone does not throw.
    EXPECT_NO_THROW(temporary->removeStagingDirectory());
}

class StagingAreaCleaning : public StagingAreaFixture {
protected:
    // Seeds the area with an abandoned media folder, a persistent cache holding one file, and two
    // non-media entries that no clean-up may touch.
    StagingAreaCleaning() {
        fs::create_directories(area() / "Media-Abandon");
        fs::create_directories(area() / "Media-PersistentCache");
        std::ofstream(area() / "Media-PersistentCache" / "cached.mov") << "cached";
        fs::create_directories(area() / "PlaybackState");
        std::ofstream(area() / "notes.txt") << "kept";
    }
    // Removes any space query a test installs, so a stubbed volume does not reach later tests.
    ~StagingAreaCleaning() override { FreeSpaceEviction::setSpaceQuery(nullptr); }
};

TEST_F(StagingAreaCleaning, TerminationRemovesEveryMediaFolderSilently) {
    // In the terminating clean-up, every "Media-" folder goes, the persistent cache included, and
    // no did-clean notification is posted.
    int posts = countPosts(MediaContainer::didCleanStagingAreaNotification, nullptr,
                           [] { MediaContainer::cleanStagingArea(false, true); });
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(entries(area()), (std::vector<std::string>{"PlaybackState", "notes.txt"}));
}

TEST_F(StagingAreaCleaning, ContinueLoadingKeepsAndTrimsThePersistentCache) {
    auto container = MediaContainer::make(Policy::persistent);
    ResetCounter& counter = container->extension<ResetCounter>();
    // The volume reports no space at all: the trim empties the cache folder but keeps it.
    FreeSpaceEviction::setSpaceQuery(
        [](const fs::path&, std::error_code&) { return std::optional<std::uint64_t>(0); });
    // This clean-up posts the will-clean notification once. It then removes the abandoned folder
    // but keeps the persistent cache folder.
    int posts = countPosts(MediaContainer::willCleanStagingAreaNotification, nullptr,
                           [] { MediaContainer::cleanStagingArea(true, false); });
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(counter.resets, 2); // before the folders go and after
    EXPECT_EQ(entries(area()),
              (std::vector<std::string>{"Media-PersistentCache", "PlaybackState", "notes.txt"}));
    EXPECT_TRUE(entries(area() / "Media-PersistentCache").empty());
}

TEST_F(StagingAreaCleaning, UnsavedMediaOfOpenDocumentsSurvive) {
    auto unsaved = MediaContainer::make(Policy::temporary);
    unsaved->importFile(makeFile("new.mov"));

    // Saved, then reopened from the package: the staged copies are all in the package.
    fs::path media = root.path() / "Saved.scene" / "Media";
    // copyMedia returns a new container bound to the package. Staging that package fills the new
    // container's own staging folder.
    auto saved = unsaved->copyMedia(media);
    saved->stageMediaDirectory();
    // Reopened and given another file since.
    auto edited = MediaContainer::make(media, Policy::temporary);
    edited->stageMediaDirectory();
    // This file exists only in the edited container's staging folder, not in the package.
    edited->importFile(makeFile("later.mov"));

    // The unsaved container's staging folder survives because its media is in no package. The
    // saved one goes because the package holds all of it. The edited one survives for later.mov.
    // The abandoned folder, which no container holds, is removed.
    MediaContainer::cleanStagingArea(true, true);
    EXPECT_TRUE(fs::exists(unsaved->stagingDirectoryURL()));
    EXPECT_FALSE(fs::exists(saved->stagingDirectoryURL()));
    EXPECT_TRUE(fs::exists(edited->stagingDirectoryURL()));
    EXPECT_FALSE(fs::exists(area() / "Media-Abandon"));

    // Once the document closes, its folder goes with the next clean-up.
    fs::path folder = unsaved->stagingDirectoryURL();
    // Dropping the test's only reference to the container lets the next clean-up treat its folder
    // as abandoned.
    unsaved.reset();
    MediaContainer::cleanStagingArea(true, true);
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace tandrel
