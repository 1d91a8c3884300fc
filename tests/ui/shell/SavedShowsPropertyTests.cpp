// Random sequences of what an operator does with shows (New, Save with names typed into the save
// dialog, Open, Close, edits that drop a still, autosave, and the save on termination) through the
// document controller, its windows and real packages on disk, with an operator answering the dialogs
// at random, beside a show that an earlier version saved inside another. After each step: no package
// was replaced or removed but the saved document's own or one whose replacement the operator
// confirmed for that very path, no package was saved inside another, no document is open inside one,
// no two open documents share a package, and every saved scene's media are in its package.
#include "ShellFixture.h"
#include "WrittenPackage.h"
#include "media/MediaContainer.h"
#include "model/Composition.h"
#include "model/PlayerGroup.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/LayerState.h"
#include "model/records/SlideState.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/SceneFileChoice.h"
#include "ui/shell/SceneFileDialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

const std::string extension = ".tandrelscene";

// Types names into the dialogs as an operator might: the name proposed, a show's name with or without
// the extension, a folder to go into, or a path inside a package; answers the question to replace at
// random and gives up after a few refusals. Keeps every replacement it confirmed.
class RandomOperator final : public SceneFileDialogs {
public:
    RandomOperator(std::mt19937& random, fs::path shows) : random_(random), shows_(std::move(shows)) {}

    std::optional<fs::path> chooseSaveTarget(QWidget*, const SaveQuestion& question) override {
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
                    return target.path;
                }
                break;
            case SaveTarget::Kind::save:
                return target.path;
            }
        }
        return std::nullopt;
    }

    std::optional<fs::path> chooseOpenTarget(QWidget*) override {
        if (chance(8))
            return std::nullopt;
        return openTarget(shows_, typedName(""));
    }

    bool chance(int in) { return std::uniform_int_distribution<int>(1, in)(random_) == 1; }
    std::size_t below(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

    std::set<fs::path> confirmed;

private:
    std::string typedName(const std::string& proposed) {
        static const std::vector<std::string> names{"Gala", "Second", "Untitled"};
        std::vector<fs::path> packages;
        for (const auto& item : fs::recursive_directory_iterator(shows_))
            if (item.path().extension() == extension)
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
};

// Answers a question to save changes at random, and every other alert with its first button.
struct RandomAlerts final : AlertPresenter {
    explicit RandomAlerts(RandomOperator& chooser) : chooser(chooser) {}
    std::size_t run(const Alert& alert) override { return alert.buttons.size() == 3 ? chooser.below(3) : 0; }
    RandomOperator& chooser;
};

std::map<fs::path, Written> packagesOnDisk(const fs::path& shows) {
    std::map<fs::path, Written> found;
    for (const auto& item : fs::recursive_directory_iterator(shows)) {
        struct stat status {};
        if (item.path().extension() == extension && ::stat(item.path().c_str(), &status) == 0)
            found[item.path()] = {status.st_ino, fileBytes(item.path() / "Scene.plist")};
    }
    return found;
}

void mediaNamed(const Json& tree, std::vector<std::string>& names) {
    if (tree.is_object() && tree.contains("media") && tree["media"].is_string())
        names.push_back(tree["media"].get<std::string>());
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            mediaNamed(child, names);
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

    fs::path shows = root.path() / "Shows";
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
    for (const fs::path& package :
         {shows / "Old.tandrelscene", shows / "Old.tandrelscene" / "Nested.tandrelscene"}) {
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
        switch (open.empty() ? 0 : chooser.below(9)) {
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
        default:
            action = chooser.chance(2) ? "Autosave" : "Save on termination";
            for (const auto& each : open)
                savesInPlace(each);
            if (action == "Autosave")
                documents.autosaveDocuments();
            else
                documents.saveEditsWithoutAsking();
        }
        main.queue.drain();
        QCoreApplication::processEvents();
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
                EXPECT_FALSE(enclosingPackage(package.parent_path()))
                    << where << ": " << package << " was saved in a package";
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
            EXPECT_FALSE(enclosingPackage(places[at].parent_path()))
                << where << ": open inside a package: " << places[at];
            for (std::size_t other = at + 1; other < places.size(); ++other)
                EXPECT_FALSE(samePlace(places[at], places[other]))
                    << where << ": two windows on " << places[at];
        }
        if (HasFailure())
            return;
    }
}

TEST_F(SavedShowsProperty, NoShowIsReplacedUnconfirmedNestedOrSharedByTwoWindows) {
    for (unsigned seed = 1; seed <= 25 && !HasFailure(); ++seed) {
        runSequence(seed);
        fs::remove_all(shows);
    }
}

} // namespace
} // namespace tandrel
