// A show package is one thing, decided once: a folder named with the package extension in any case,
// reached through its links. Whatever stands at a show's name and is not a show is never replaced by
// a save, and a save through a link writes the show it names, leaving the link a link.

#include "DocumentFixture.h"
#include "document/DocumentError.h"
#include "document/ShowPackage.h"

namespace tandrel {
namespace {

namespace fs = std::filesystem;

class ShowPackageTest : public DocumentFixture {
protected:
    ShowPackageTest() {
        for (const fs::path& show : {shows / "UP.TANDRELSCENE", shows / "Mixed.TandrelScene",
                                     shows / "Plainly named", shows / "Gala.tandrelscene"})
            writeText(show / "Scene.plist", "scene");
        writeText(shows / "Plain.tandrelscene" / "notes.txt", "notes");
        writeText(shows / "File.tandrelscene", "a file");
        fs::create_directory_symlink(shows / "Gala.tandrelscene", shows / "Link");
    }

    fs::path shows = root.path() / "Shows";
};

TEST_F(ShowPackageTest, OneDefinitionForEveryName) {
    struct Case {
        std::string name;
        bool package;  // a folder named as a package, through its links
        bool show;     // a show a save may replace
        bool enclosed; // lies in a package (or is one)
    };
    const std::vector<Case> cases{
        {"UP.TANDRELSCENE", true, true, true},
        {"Mixed.TandrelScene", true, true, true},
        {"Gala.tandrelscene", true, true, true},
        {"Link", true, true, true}, // followed to the show it names
        {"UP.TANDRELSCENE/Media", false, false, true},
        {"Plain.tandrelscene", true, false, true},
        {"Plain.tandrelscene/notes.txt", false, false, true},
        {"File.tandrelscene", false, false, true},
        {"Plainly named", false, true, false}, // holds a scene file, but the operator sees a folder
        {"Missing.tandrelscene", false, false, true},
        {"Missing", false, false, false},
    };
    for (const Case& each : cases) {
        const fs::path path = shows / each.name;
        EXPECT_EQ(isScenePackage(path), each.package) << each.name;
        EXPECT_EQ(holdsShow(path), each.show) << each.name;
        EXPECT_EQ(enclosingPackage(path).has_value(), each.enclosed) << each.name;
    }
    EXPECT_EQ(enclosingPackage(shows / "Link" / "Media"), shows / "Gala.tandrelscene");
    EXPECT_EQ(withPackageExtension(shows / "UP.TANDRELSCENE"), shows / "UP.TANDRELSCENE");
    EXPECT_EQ(withPackageExtension(shows / "Show.Tandrel"), shows / "Show.Tandrel.tandrelscene");
}

TEST_F(ShowPackageTest, ASaveNeverReplacesWhatIsNotAShow) {
    auto document = documentWith(show(1, 1, 2));
    for (const std::string name : {"Plain.tandrelscene", "File.tandrelscene"}) {
        const auto before = contents(shows);
        EXPECT_THROW(
            document->save(shows / name, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs),
            DocumentError)
            << name;
        EXPECT_EQ(contents(shows), before) << name;
        EXPECT_FALSE(document->fileURL()) << name;
    }
    document->close();
}

TEST_F(ShowPackageTest, ASaveThroughALinkWritesTheShowItNames) {
    auto source = documentWith(show(1, 1, 2));
    const fs::path gala = shows / "Gala.tandrelscene";
    source->save(gala, DocumentType::scenePackage, SceneDocument::SaveOperation::saveTo);
    source->close();

    auto document = open(shows / "Link");
    EXPECT_EQ(document->fileURL(), gala);
    loadSceneCodingData(document->scene(), show(2, 1, 3));
    document->updateChangeCount(SceneDocument::ChangeKind::done);
    ASSERT_TRUE(document->autosave());
    // Saved as, by the link's name: still the show behind it.
    document->save(shows / "Link", DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    document->close();

    EXPECT_TRUE(fs::is_symlink(shows / "Link"));
    auto reopened = open(gala);
    EXPECT_EQ(snapshot(*reopened).groups->size(), 2u);
    reopened->close();
}

} // namespace
} // namespace tandrel
