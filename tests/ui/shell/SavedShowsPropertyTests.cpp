// Random sequences of what an operator does with shows (New, Save with names typed into the save
// dialog, Open, Close, edits that drop a still, autosave, and the save on termination) through the
// document controller, its windows and real packages on disk, with an operator answering the dialogs
// at random, beside a show that an earlier version saved inside another, shows named in capitals and
// in mixed case, a show reached through a symbolic link and a plain folder named like a show. After
// each step: no package was replaced or removed but the saved document's own or one whose replacement
// the operator confirmed for that very path, no package was saved inside another (whatever the case
// of its name), no document is open inside one, no two open documents share a package, the link
// still names its show, the plain folder keeps its file, and every saved scene's media are in its
// package.
#include "ShellFixture.h"
#include "WrittenPackage.h"
#include "media/MediaContainer.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"
#include "support/Seeds.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/SceneFileChoice.h"
#include "ui/shell/SceneFileDialogs.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

const std::string extension = ".tandrelscene";

// A package to the operator: its name ends with the extension in any case.
bool packageNamed(const fs::path& path) {
    std::string suffix = path.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return suffix == extension;
}

bool insidePackage(const fs::path& path) {
    for (fs::path above = path.parent_path(); above.has_relative_path(); above = above.parent_path())
        if (packageNamed(above))
            return true;
    return false;
}

// Types names into the dialogs as an operator might: the name proposed, a show's name with or without
// the extension, a folder to go into, or a path inside a package; answers the question to replace at
// random and gives up after a few refusals. Keeps every replacement it confirmed.
class RandomOperator final : public SceneFileDialogs {
public:
    RandomOperator(std::mt19937& random, fs::path shows) : random_(random), shows_(std::move(shows)) {}

    void chooseSaveTarget(QWidget*, const SaveQuestion& question, Chosen chosen) override {
        answerLater(std::move(chosen), typedSaveTarget(question));
    }
    void chooseOpenTarget(QWidget*, Chosen chosen) override {
        answerLater(std::move(chosen),
                    chance(8) ? std::nullopt : std::optional(openTarget(shows_, typedName(""))));
    }

    std::optional<fs::path> typedSaveTarget(const SaveQuestion& question) {
        ++saveQuestions;
        fs::path folder = shows_;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const SaveTarget target = saveTarget(folder, typedName(question.name), question.openPackages);
            switch (target.kind) {
            case SaveTarget::Kind::enterFolder:
                folder = target.path;
                break;
            case SaveTarget::Kind::refuse:
                break;
            case SaveTarget::Kind::confirmReplace:
                if (chance(2)) {
                    confirmed.insert(target.path);
                    return chosen = target.path;
                }
                break;
            case SaveTarget::Kind::save:
                return chosen = target.path;
            }
        }
        return std::nullopt;
    }

    bool chance(int in) { return std::uniform_int_distribution<int>(1, in)(random_) == 1; }
    std::size_t below(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

    std::set<fs::path> confirmed;
    // The last package a save dialog answered, and how many times it was asked.
    std::optional<fs::path> chosen;
    int saveQuestions = 0;

private:
    // As the dialogs answer: from the event loop.
    void answerLater(Chosen chosen, std::optional<fs::path> file) {
        QTimer::singleShot(0, &answering_, [chosen, file] { chosen(file); });
    }
    std::string typedName(const std::string& proposed) {
        static const std::vector<std::string> names{
            "Gala",  "Second", "Untitled",    "UP.TANDRELSCENE",       "Show.TandrelScene",
            "Plain", "Link",   "Volume/Gala", "Volume/UP.TANDRELSCENE"};
        std::vector<fs::path> packages;
        for (const auto& item : fs::recursive_directory_iterator(shows_))
            if (packageNamed(item.path()))
                packages.push_back(item.path());
        // In one order on every file system, so that a seed replays.
        std::sort(packages.begin(), packages.end());
        const std::string suffix = chance(2) ? extension : "";
        switch (below(6)) {
        case 0:
            return proposed.empty() ? names[below(names.size())] + suffix : proposed;
        case 1:
            return "Other";
        case 2:
            if (!packages.empty())
                return (packages[below(packages.size())] / (chance(2) ? "Media" : "") /
                        names[below(names.size())])
                    .string();
            [[fallthrough]];
        case 3:
        case 4:
            // A show that is there, by its name.
            if (!packages.empty()) {
                const fs::path& there = packages[below(packages.size())];
                return (there.parent_path() / there.stem()).string() + suffix;
            }
            [[fallthrough]];
        default:
            return names[below(names.size())] + suffix;
        }
    }

    std::mt19937& random_;
    fs::path shows_;
    QObject answering_;
};

// Answers a question to save changes at random, and every other alert with its first button. Counts
// the saves it was told had failed.
struct RandomAlerts final : AlertPresenter {
    explicit RandomAlerts(RandomOperator& chooser) : chooser(chooser) {}
    void ask(const Alert& alert, Answered answered) override {
        if (alert.message.find("could not be saved") != std::string::npos)
            ++failedSaves;
        if (answered)
            QTimer::singleShot(
                0, &answering,
                [answered, button = alert.buttons.size() == 3 ? chooser.below(3) : 0] { answered(button); });
    }
    RandomOperator& chooser;
    int failedSaves = 0;
    QObject answering;
};

// A small volume of its own (a tmpfs) on `folder`, so that shows are saved across volumes from the
// staging area and a volume can be filled. Mounted in a mount namespace of this thread, which the
// threads it starts later share and nothing else sees. Needs root: mounted() says whether it is.
class SmallVolume {
public:
    SmallVolume(const fs::path& folder, int kibibytes) : folder_(folder) {
        fs::create_directories(folder);
        const std::string size = "size=" + std::to_string(kibibytes) + "k";
        mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tandrel-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
    }
    ~SmallVolume() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    // Takes what room is left, or gives it back.
    void fill(bool full) {
        const fs::path filler = folder_ / ".filler";
        std::error_code ignored;
        fs::remove(filler, ignored);
        if (!full)
            return;
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
        }
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

std::map<fs::path, Written> packagesOnDisk(const fs::path& shows) {
    std::map<fs::path, Written> found;
    for (const auto& item : fs::recursive_directory_iterator(shows)) {
        struct stat status {};
        // A link is looked at where it leads (and is checked to stay a link).
        if (packageNamed(item.path()) && !item.is_symlink() && ::stat(item.path().c_str(), &status) == 0)
            found[item.path()] = {status.st_ino, fileBytes(item.path() / "Scene.plist")};
    }
    return found;
}

class SavedShowsProperty : public ApplicationShellTest {
protected:
    void runSequence(unsigned seed);
    // A still dropped on a new slide of the document's first group.
    void drop(SceneDocument& document) {
        auto& scene = *document.scene();
        if (scene.groups().empty())
            scene.addGroup("Stage", 0, true, nullptr);
        const std::string identifier = "D" + std::to_string(dropped++);
        LayerState layer;
        layer.kind = LayerKind::imageFile;
        layer.media =
            document.mediaContainer()->importFile(makeFile(identifier + ".png", identifier)).rawValue;
        SlideState slide;
        slide.bases = OrderedSet<std::string>{identifier + "~L"};
        slide.base = IdentifierMap<LayerState>{{identifier + "~L", layer}};
        auto composition = scene.groups().front()->composition();
        composition->insertSlide(identifier, slide, composition->items().size(),
                                 document.undoManager().get());
    }

    // Everything the sequence made, but the volume's mount.
    void emptyShows() {
        for (const auto& item : fs::directory_iterator(shows))
            if (item.path() != volumeFolder)
                fs::remove_all(item.path());
        volume.fill(false);
        for (const auto& item : fs::directory_iterator(volumeFolder))
            fs::remove_all(item.path());
    }

    fs::path shows = root.path() / "Shows";
    fs::path volumeFolder = shows / "Volume";
    SmallVolume volume{volumeFolder, 1024};
    fs::path plainFolder = shows / "Plain.tandrelscene";
    fs::path link = shows / "Link.tandrelscene";
    int dropped = 0;
};

void SavedShowsProperty::runSequence(unsigned seed) {
    std::mt19937 random(seed);
    auto owned = std::make_unique<RandomOperator>(random, shows);
    RandomOperator& chooser = *owned;
    RandomAlerts alerts(chooser);
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    documents.setFileDialogs(std::move(owned));
    documents.setRecoveryFolder(shows);
    fs::create_directories(shows / "Other");
    // A show that an earlier version saved inside another.
    fs::create_directories(plainFolder);
    std::ofstream(plainFolder / "notes.txt") << "notes";
    fs::create_directories(shows / "Linked");
    fs::create_directory_symlink(shows / "Linked" / "Real.tandrelscene", link);
    for (const fs::path& package :
         {shows / "Old.tandrelscene", shows / "Old.tandrelscene" / "Nested.tandrelscene",
          shows / "UP.TANDRELSCENE", shows / "Show.TandrelScene", shows / "Linked" / "Real.tandrelscene"}) {
        auto legacy = SceneDocument::make();
        drop(*legacy);
        legacy->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        legacy->close();
    }

    for (int step = 0; step < 14; ++step) {
        const auto before = packagesOnDisk(shows);
        const auto open = documents.documents();
        chooser.confirmed.clear();
        // The packages this step may write in place: those of the documents it saves.
        std::set<fs::path> savedInPlace;
        auto savesInPlace = [&](const std::shared_ptr<SceneDocument>& document) {
            if (document->fileURL())
                savedInPlace.insert(*document->fileURL());
        };
        const auto document = open.empty() ? nullptr : open[chooser.below(open.size())];
        std::string action;
        chooser.chosen.reset();
        const int failedSaves = alerts.failedSaves;
        const bool wasEdited = document && document->isDocumentEdited();
        int asked = 0;
        switch (open.empty() ? 0 : chooser.below(11)) {
        case 0:
            action = "New";
            documents.newDocument();
            break;
        case 1:
            action = "Open";
            documents.openWithDialog(nullptr);
            break;
        case 2:
        case 3:
            action = "Save " + document->displayName();
            savesInPlace(document);
            ASSERT_TRUE(becomeKey(document));
            documents.saveActiveDocument();
            settle(documents);
            break;
        case 4:
        case 5:
            action = "Edit " + document->displayName();
            drop(*document);
            break;
        case 6:
        case 7:
            action = "Close " + document->displayName();
            savesInPlace(document);
            windowOf(document)->close();
            break;
        case 8:
            action = "Save As " + document->displayName();
            ASSERT_TRUE(becomeKey(document));
            asked = chooser.saveQuestions;
            documents.saveActiveDocumentAs();
            settle(documents);
            EXPECT_EQ(chooser.saveQuestions, asked + 1) << "Save As asked no place";
            break;
        case 9:
            action = volume.mounted() && chooser.chance(2) ? "Fill the volume" : "Free the volume";
            volume.fill(action == "Fill the volume");
            break;
        default:
            action = chooser.chance(2) ? "Autosave" : "Save on termination";
            for (const auto& each : open)
                savesInPlace(each);
            if (action == "Autosave") {
                documents.autosaveDocuments();
                settle(documents);
            } else
                documents.saveEditsWithoutAsking();
        }
        main.queue.drain();
        settle(documents);
        const std::string where =
            "seed " + std::to_string(seed) + ", step " + std::to_string(step) + " (" + action + ")";

        const auto after = packagesOnDisk(shows);
        for (const auto& [package, written] : before) {
            const auto now = after.find(package);
            if (now == after.end() || !(now->second == written))
                EXPECT_TRUE(chooser.confirmed.contains(package) || savedInPlace.contains(package))
                    << where << ": " << package << " was replaced or removed without being confirmed";
        }
        for (const auto& [package, written] : after) {
            if (!before.contains(package))
                EXPECT_FALSE(insidePackage(package)) << where << ": " << package << " was saved in a package";
            std::vector<std::string> media;
            if (!written.scene.empty())
                mediaNamed(parsePlist(written.scene), media);
            for (const auto& name : media)
                EXPECT_TRUE(fs::exists(package / "Media" / name))
                    << where << ": " << package << " lacks " << name;
        }
        std::vector<fs::path> places;
        for (const auto& each : documents.documents())
            if (each->fileURL())
                places.push_back(*each->fileURL());
        for (std::size_t at = 0; at < places.size(); ++at) {
            EXPECT_FALSE(insidePackage(places[at])) << where << ": open inside a package: " << places[at];
            for (std::size_t other = at + 1; other < places.size(); ++other)
                EXPECT_FALSE(samePlace(places[at], places[other]))
                    << where << ": two windows on " << places[at];
        }
        // A save the dialog answered either took its document there or was told to have failed,
        // and one that failed lost nothing: its document is still edited.
        if (action.starts_with("Save") && document && chooser.chosen) {
            if (alerts.failedSaves == failedSaves)
                EXPECT_TRUE(document->fileURL() && samePlace(*document->fileURL(), *chooser.chosen))
                    << where << ": saved at " << *chooser.chosen << " but the window edits "
                    << document->fileURL().value_or("nothing");
            else
                EXPECT_EQ(document->isDocumentEdited(), wasEdited)
                    << where << ": a failed save lost the edits";
        }
        EXPECT_TRUE(fs::is_symlink(link)) << where << ": the link to a show became a show of its own";
        EXPECT_TRUE(fs::exists(plainFolder / "notes.txt"))
            << where << ": the plain folder named like a show lost its file";
        if (HasFailure())
            return;
    }
}

TEST_F(SavedShowsProperty, NoShowIsReplacedUnconfirmedNestedOrSharedByTwoWindows) {
    if (!volume.mounted())
        std::cout
            << "no volume of its own (it needs root): saves across volumes and onto a full one are not tried"
            << std::endl;
    for (const unsigned seed : testSeeds(1, 25)) {
        if (HasFailure())
            break;
        runSequence(seed);
        emptyShows();
    }
}

} // namespace
} // namespace tandrel
