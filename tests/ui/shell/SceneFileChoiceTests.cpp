// What a name typed into the save or open dialog names: the package it becomes, checked as that
// package. A show that stands there is replaced only after a question; a package is one file, so
// nothing is saved inside one however it is reached (typed, from inside, through a link), and a
// package open in another window is never saved over.
#include "support/SecondMount.h"
#include "support/TemporaryFolder.h"
#include "ui/shell/SceneFileChoice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <unistd.h>

namespace tandrel {
namespace {

namespace fs = std::filesystem;
using Kind = SaveTarget::Kind;

class SceneFileChoiceTest : public ::testing::Test {
protected:
    SceneFileChoiceTest() {
        for (const auto& package : {gala, open, holder / "Inner.tandrelscene"}) {
            fs::create_directories(package / "Media");
            std::ofstream(package / "Scene.plist") << "scene";
        }
        fs::create_directories(shows / "Plain");
        std::ofstream(shows / "Notes") << "notes";
        fs::create_directory_symlink(gala, shows / "Link");
    }

    TemporaryFolder root;
    fs::path shows = root.path() / "Shows";
    fs::path gala = shows / "Gala.tandrelscene";
    fs::path open = shows / "Open.tandrelscene";
    fs::path holder = shows / "Holder.tandrelscene";
    // Open in other windows: a show, and one a save once put inside another.
    std::vector<fs::path> openPackages{open, holder / "Inner.tandrelscene"};
};

TEST_F(SceneFileChoiceTest, ATypedNameIsCheckedAsThePackageItBecomes) {
    struct Case {
        fs::path folder;
        std::string typed;
        Kind kind;
        fs::path path;
    };
    const std::vector<Case> cases{
        {shows, "New", Kind::save, shows / "New.tandrelscene"},
        {shows, "New.tandrelscene", Kind::save, shows / "New.tandrelscene"},
        {shows, "Notes", Kind::save, shows / "Notes.tandrelscene"}, // the file "Notes" is not the show
        {shows / "Plain", (shows / "Absolute").string(), Kind::save, shows / "Absolute.tandrelscene"},
        {shows, "Gala", Kind::confirmReplace, gala},
        {shows, "Gala.tandrelscene", Kind::confirmReplace, gala},
        {shows / "Plain", "../Gala", Kind::confirmReplace, gala},
        {shows, "Plain", Kind::enterFolder, shows / "Plain"},
        {shows, "Plain/", Kind::enterFolder, shows / "Plain"},
        {shows, "Gala.tandrelscene/Second", Kind::refuse, gala / "Second.tandrelscene"},
        {gala, "Second", Kind::refuse, gala / "Second.tandrelscene"},
        {gala / "Media", "Second", Kind::refuse, gala / "Media" / "Second.tandrelscene"},
        {shows, "Gala.tandrelscene/Media", Kind::refuse, gala / "Media.tandrelscene"},
        {shows, "Link/Second", Kind::refuse, gala / "Second.tandrelscene"},
        {shows, "Open", Kind::refuse, open},
        {shows, "Open.tandrelscene/", Kind::refuse, open},
        {shows, "Holder", Kind::refuse, holder}, // holds a show open elsewhere
    };
    for (const auto& each : cases) {
        const SaveTarget target = saveTarget(each.folder, each.typed, openPackages);
        EXPECT_EQ(target.kind, each.kind) << each.folder << " " << each.typed;
        EXPECT_EQ(target.path, each.path) << each.folder << " " << each.typed;
        EXPECT_EQ(target.message.empty(), each.kind == Kind::save || each.kind == Kind::enterFolder)
            << each.typed;
    }
    EXPECT_EQ(saveTarget(shows, "Gala", openPackages).message,
              "“Gala.tandrelscene” already exists. Do you want to replace it?");
    EXPECT_EQ(saveTarget(gala, "Second", openPackages).message,
              "“Second.tandrelscene” cannot be saved inside the show “Gala.tandrelscene”.");
    EXPECT_EQ(saveTarget(shows, "Open", openPackages).message,
              "The show “Open.tandrelscene” is open in another window.");
}

TEST_F(SceneFileChoiceTest, OpenTakesTheNameWithoutItsExtensionAndDialogsStartBesidePackages) {
    EXPECT_EQ(openTarget(shows, "Gala"), gala);
    EXPECT_EQ(openTarget(shows, "Gala.tandrelscene"), gala);
    EXPECT_EQ(openTarget(shows, "Notes"), shows / "Notes");
    EXPECT_EQ(openTarget(shows, "Missing"), shows / "Missing");

    EXPECT_EQ(enclosingPackage(gala / "Media" / "still.png"), gala);
    EXPECT_EQ(enclosingPackage(holder / "Inner.tandrelscene"), holder);
    EXPECT_EQ(enclosingPackage(shows / "Plain"), std::nullopt);
    // By their names alone: a link named otherwise tells nothing until it is looked at.
    EXPECT_EQ(folderOutsideNamedPackages(gala / "Media"), shows);
    EXPECT_EQ(folderOutsideNamedPackages(shows / "Plain"), shows / "Plain");
    EXPECT_EQ(folderOutsideNamedPackages(shows / "Link"), shows / "Link");
    EXPECT_EQ(namedPackageAround(shows / "UP.TANDRELSCENE" / "Media/"), shows / "UP.TANDRELSCENE");
    EXPECT_EQ(namedPackageAround(shows / "Link" / "Media"), std::nullopt);
    EXPECT_TRUE(samePlace(shows / "Link", gala.string() + "/"));
}

// Through a second mount of the shows' folder (or another case on a volume that ignores it) no link
// explains the other path: only the files' identity tells it is the same show.
TEST_F(SceneFileChoiceTest, AShowReachedThroughASecondMountIsTheSameShow) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second mount needs root";
    const fs::path mirror = root.path() / "Mirror";
    fs::create_directory(mirror);
    struct Row {
        const char* what;
        std::function<bool()> holds;
    };
    const std::vector<Row> rows{
        {"the same show is the same place", [&] { return samePlace(mirror / "Gala.tandrelscene", gala); }},
        {"another show is not", [&] { return !samePlace(mirror / "Open.tandrelscene", gala); }},
        {"a show open in another window is never saved over",
         [&] { return saveTarget(mirror, "Open", openPackages).kind == Kind::refuse; }},
        {"nor a package holding one",
         [&] { return saveTarget(mirror, "Holder", openPackages).kind == Kind::refuse; }},
        {"a show open nowhere is replaced after the question",
         [&] { return saveTarget(mirror, "Gala", openPackages).kind == Kind::confirmReplace; }},
        {"a new name is saved", [&] { return saveTarget(mirror, "New", openPackages).kind == Kind::save; }},
    };
    const test::SecondMountRun run = test::withSecondMount(shows, mirror, [&] {
        std::string answer;
        for (const Row& row : rows)
            answer += row.holds() ? '1' : '0';
        return answer;
    });
    if (run.notMounted)
        GTEST_SKIP() << *run.notMounted;
    ASSERT_EQ(run.answer.size(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(run.answer[row], '1') << rows[row].what;
}

} // namespace
} // namespace tandrel
