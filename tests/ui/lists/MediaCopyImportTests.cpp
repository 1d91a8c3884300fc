// Files imported into the lists are copied into the store off the main thread, by every way in:
// while a copy is held the import is pending, the main queue runs, no row appears and nothing of
// the file is a store member (a save meanwhile holds every file its scene names and nothing half
// made); once every file is whole the rows come in one undo step; a copy that fails leaves no row
// and no file; a list moved to another composition meanwhile tells the operator nothing was added.
// Slides and layers dropped or pasted from another document copy their media the same way; there a
// record whose media cannot be copied is left out alone, and the others land. A group of screens
// from another document lands once its media are copied, a layer whose copy failed keeping its
// name, and not at all once its list is gone.
#include "LayerListFixture.h"
#include "PlayerListFixture.h"
#include "SlideListFixture.h"

#include "document/SceneCoding.h"
#include "media/FileCloning.h"
#include "media/MediaContainer.h"
#include "media/MediaFileLooks.h"
#include "media/MediaImports.h"
#include "model/Layer.h"
#include "ui/lists/LayerListDrops.h"
#include "ui/lists/SlideListDrops.h"
#include "ui/lists/SlidePasteboardData.h"
#include "ui/media/MediaChoice.h"

#include "support/Seeds.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>

namespace tandrel::test {
namespace {

namespace fs = std::filesystem;

// Holds every copy of the store's imports until released, half made, then finishes it; or, given
// `copy`, holds it before it starts and copies as that says. A copy never released ends after the
// bound of eventually(), so a test fails rather than hangs.
class HeldCopies {
public:
    using Copy = std::function<void(const fs::path& source, const fs::path& target)>;
    explicit HeldCopies(MediaContainer& container, Copy copy = {}) : state_(std::make_shared<State>()) {
        container.extension<MediaImports>().setCopier(
            [state = state_, copy = std::move(copy)](const fs::path& source, const fs::path& target,
                                                     const std::atomic<bool>&) {
                std::string bytes;
                if (!copy) {
                    std::ifstream in(source, std::ios::binary);
                    bytes.assign(std::istreambuf_iterator<char>(in), {});
                    std::ofstream(target, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
                }
                {
                    std::unique_lock lock(state->mutex);
                    ++state->waiting;
                    state->changed.wait_for(lock, eventuallyBound(), [&] { return state->released; });
                }
                if (copy)
                    return copy(source, target);
                std::ofstream(target, std::ios::binary | std::ios::app) << bytes.substr(bytes.size() / 2);
            });
    }
    ~HeldCopies() { release(); }
    bool started() const {
        std::lock_guard lock(state_->mutex);
        return state_->waiting > 0;
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;
};

// Entries of a folder whose name holds any of `parts`, or that are an import's unfinished copy.
std::vector<std::string> strays(const fs::path& folder, const std::vector<std::string>& parts) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        bool stray = name.starts_with(MediaImports::unfinishedCopyPrefix);
        for (const std::string& part : parts)
            stray = stray || name.find(part) != std::string::npos;
        if (stray)
            found.push_back(name);
    }
    return found;
}

// Every entry of the staging area and its folders that is part of the files' import.
std::vector<std::string> straysInArea(const fs::path& area, const std::vector<std::string>& parts) {
    std::vector<std::string> found = strays(area, parts);
    std::error_code error;
    for (fs::directory_iterator it(area, error), end; !error && it != end; it.increment(error))
        if (it->is_directory())
            for (const std::string& name : strays(it->path(), parts))
                found.push_back(it->path().filename().string() + "/" + name);
    return found;
}

// For its length, files are looked at on workers, as in the controller.
struct LooksOnWorkers {
    LooksOnWorkers() { MediaFileLooks::setOnWorkers(true); }
    ~LooksOnWorkers() { MediaFileLooks::setOnWorkers(false); }
};

class MediaCopySlideTest : public SlideListTest {
protected:
    std::size_t rows() const { return composition()->items().size(); }
    // A file large enough that a copy of it is no accident.
    fs::path clip(const std::string& name) { return makeFile(name, std::string(1 << 20, 'v') + name); }
    // Saves the document as a new package: it holds every file its scene names, and no file of
    // the import in flight.
    void expectSavedWhole(const std::string& package, const std::vector<std::string>& inFlight) {
        const fs::path saved = root.path() / package;
        document->save(saved, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        const fs::path media = MediaContainer::packageMediaFolder(saved);
        std::size_t files = 0;
        for (const MediaName& name : mediaNamesInUse(*document->scene()))
            if (name.isSafeFileName()) {
                ++files;
                EXPECT_TRUE(fs::is_regular_file(media / name.rawValue))
                    << "the package lacks " << name.rawValue;
            }
        EXPECT_GT(files, 0u) << "the scene names no file";
        EXPECT_EQ(strays(media, inFlight), std::vector<std::string>{});
    }
};

struct ImportWay {
    const char* name;
    std::function<SlideImportResult(SlideListController&, const std::vector<fs::path>&)> import;
    std::size_t files; // how many of the test's files it takes
};

std::vector<ImportWay> slideWays() {
    return {
        {"dropped files",
         [](SlideListController& controller, const std::vector<fs::path>& files) {
             return controller.importFiles(files, 1);
         },
         3},
        {"chosen file",
         [](SlideListController& controller, const std::vector<fs::path>& files) {
             return controller.insertChosenSource(
                 MediaChoice::fileRecord(QString::fromStdString(files.front().string())), 0);
         },
         1},
    };
}

// Where the window may not look at files itself (the controller's), it reads nothing of the dropped
// files: their kinds, headers, sizes and dates are read on the import worker. With that worker held
// by another copy, the import of a file that is not there is pending, and tells why once the worker
// comes to it.
TEST_F(MediaCopySlideTest, TheWindowReadsNothingOfTheDroppedFilesWhereItMayNotLook) {
    const LooksOnWorkers looksOnWorkers;
    const auto container = controller.mediaContainer();
    HeldCopies copies(*container);
    bool heldEnded = false;
    container->extension<MediaImports>().importFiles({clip("Held.mov")},
                                                     [&](const MediaImports::Outcome&) { heldEnded = true; });
    ASSERT_TRUE(eventually([&] { return copies.started(); })) << "no copy started";
    const std::size_t before = rows();
    const SlideImportResult started = controller.importFiles({clip("Here.mov"), root.path() / "Gone.png"}, 0);
    EXPECT_TRUE(started.pending) << "the files were looked at on the window's thread";
    EXPECT_FALSE(started.error);
    copies.release();
    const SlideImportResult told = settled(controller, started);
    ASSERT_TRUE(told.error);
    EXPECT_NE(told.error->find("Gone.png"), std::string::npos) << *told.error;
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return heldEnded; })) << "the held import never ended";
}

TEST_F(MediaCopySlideTest, TheWindowRunsWhileFilesCopyAndTheRowsComeInOneStepOnceAllAreStored) {
    const auto container = controller.mediaContainer();
    // A slide whose file every save during the copies must hold.
    const SlideImportResult earlier = settled(controller, controller.importFiles({clip("Earlier.mov")}, 0));
    ASSERT_EQ(earlier.added.size(), 1u);
    nextTurn();
    for (const ImportWay& way : slideWays()) {
        SCOPED_TRACE(way.name);
        const std::string prefix = std::string(way.name).substr(0, 4);
        std::vector<fs::path> files;
        std::vector<std::string> stems;
        for (const char* name : {"Opening.mov", "Interval.mp4", "Finale.mov"})
            if (files.size() < way.files) {
                files.push_back(clip(prefix + name));
                stems.push_back(files.back().stem().string());
            }
        nextTurn();
        const std::size_t before = rows();
        HeldCopies copies(*container);
        const SlideImportResult started = way.import(controller, files);
        ASSERT_TRUE(started.pending) << "the import did not wait for its copies";
        EXPECT_FALSE(started.error);
        ASSERT_TRUE(eventually([&] { return copies.started(); })) << "no copy started";
        bool ran = false;
        mainQueue().post([&] { ran = true; });
        mainThread.queue.runOneTurn();
        EXPECT_TRUE(ran) << "the main queue did not run while a copy was held";
        EXPECT_EQ(rows(), before) << "rows came before their files";
        EXPECT_EQ(strays(container->stagingDirectoryURL(), stems), std::vector<std::string>{})
            << "a copy in flight is a member of the store";
        expectSavedWhole(prefix + "-during.tandrel", stems);

        copies.release();
        const SlideImportResult ended = settled(controller, started);
        ASSERT_FALSE(ended.error) << *ended.error;
        ASSERT_EQ(ended.added.size(), files.size());
        EXPECT_EQ(rows(), before + files.size());
        for (std::size_t index = 0; index < files.size(); ++index) {
            const auto media = ended.added[index]->baseLayerForPlayer(std::nullopt)->media();
            ASSERT_TRUE(media);
            const auto stored = container->url(MediaName{*media});
            ASSERT_TRUE(stored && fs::is_regular_file(*stored)) << *media << " is not in the store";
            EXPECT_EQ(fs::file_size(*stored), fs::file_size(files[index])) << *media;
        }
        EXPECT_EQ(strays(area(), {}), std::vector<std::string>{}) << "an unfinished copy was left";
        expectSavedWhole(prefix + "-after.tandrel", {});
        nextTurn();
        undo().undo();
        EXPECT_EQ(rows(), before) << "the import was not one undo step";
        nextTurn();
    }
}

// How a copy fails: the source went while it waited, or the disk filled up part way (a copy that
// leaves its part behind, as a folder's does).
struct CopyFailure {
    const char* name;
    std::function<void(const fs::path& failing)> meanwhile;
    HeldCopies::Copy copy;
    const char* reason;
};

TEST_F(MediaCopySlideTest, ACopyThatFailsLeavesNoRowAndNoFileOfTheImport) {
    const auto container = controller.mediaContainer();
    const std::vector<CopyFailure> failures{
        {"vanished", [](const fs::path& failing) { fs::remove(failing); },
         [](const fs::path& source, const fs::path& target) {
             cloneItem(source, target, FileSharing::copyOnWrite);
         },
         "No such file or directory"},
        {"disk full", [](const fs::path&) {},
         [](const fs::path& source, const fs::path& target) {
             if (source.filename().string().find("Second") == std::string::npos)
                 return cloneItem(source, target, FileSharing::copyOnWrite);
             std::ofstream(target, std::ios::binary) << "part of it";
             throw fs::filesystem_error("cannot copy media file", source, target,
                                        std::make_error_code(std::errc::no_space_on_device));
         },
         "No space left on device"},
    };
    for (const CopyFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const std::string prefix = std::string(failure.name).substr(0, 4);
        const std::vector<fs::path> files{clip(prefix + "First.mov"), clip(prefix + "Second.mov"),
                                          clip(prefix + "Third.mov")};
        const std::vector<std::string> stems{prefix + "First", prefix + "Second", prefix + "Third"};
        const std::size_t before = rows();
        HeldCopies copies(*container, failure.copy);
        const SlideImportResult started = controller.importFiles(files, 0);
        ASSERT_TRUE(started.pending);
        ASSERT_TRUE(eventually([&] { return copies.started(); }));
        failure.meanwhile(files[1]);
        copies.release();
        const SlideImportResult ended = settled(controller, started);
        ASSERT_TRUE(ended.error);
        EXPECT_EQ(*ended.error, "The file \"" + files[1].filename().string() +
                                    "\" could not be copied into the document: " + failure.reason + ".");
        EXPECT_TRUE(ended.added.empty());
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(straysInArea(area(), stems), std::vector<std::string>{});
    }
}

TEST_F(MediaCopySlideTest, AnImportWhoseListMovedToAnotherCompositionTellsTheOperatorNothingWasAdded) {
    const auto container = controller.mediaContainer();
    const auto aimed = composition();
    auto& scene = *document->scene();
    scene.insertGroup(PlayerGroup::makeRecord("Balcony"), scene.groups().size(), true, nullptr);
    const auto other = scene.groups().back();
    ASSERT_NE(other->composition(), aimed);
    const std::size_t before = rows();
    const std::size_t otherBefore = other->composition()->items().size();
    HeldCopies copies(*container);
    const SlideImportResult started = controller.importFiles({clip("Moved.mov")}, 0);
    ASSERT_TRUE(started.pending);
    controller.setCompositor(std::make_shared<FakeListCompositor>(other));
    copies.release();
    const SlideImportResult ended = settled(controller, started);
    ASSERT_TRUE(ended.error) << "the operator was told nothing";
    EXPECT_EQ(*ended.error, CompositionListController::importLeftText());
    EXPECT_TRUE(ended.added.empty());
    EXPECT_EQ(aimed->items().size(), before);
    EXPECT_EQ(other->composition()->items().size(), otherBefore);
}

class MediaCopyLayerTest : public LayerListTest {};

TEST_F(MediaCopyLayerTest, LayersComeOnlyOnceTheirFilesAreStored) {
    preview(screen(0));
    const auto container = controller.mediaContainer();
    const std::vector<fs::path> files{makeFile("Loop.mov", std::string(1 << 20, 'l')),
                                      makeFile("Titles.mov", std::string(1 << 20, 't'))};
    HeldCopies copies(*container);
    const LayerImportResult started = controller.importFiles(files, {LayerSection::overlay, 0});
    ASSERT_TRUE(started.pending);
    ASSERT_TRUE(eventually([&] { return copies.started(); }));
    mainThread.queue.runOneTurn();
    EXPECT_TRUE(composition()->overlayLayers().empty()) << "layers came before their files";
    copies.release();
    const LayerImportResult ended = settled(controller, started);
    ASSERT_FALSE(ended.error) << *ended.error;
    ASSERT_EQ(ended.added.size(), 2u);
    EXPECT_EQ(composition()->overlayLayers().size(), 2u);
    for (const auto& layer : ended.added) {
        const auto stored = container->url(MediaName{layer->media().value_or("")});
        EXPECT_TRUE(stored && fs::file_size(*stored) == (1u << 20)) << layer->name();
    }
}

// Base layers belong to the slide they were dropped on: once the list shows another, the operator is
// told, and neither slide gets them.
TEST_F(MediaCopyLayerTest, LayersForASlideTheListLeftMeanwhileAreToldNotAdded) {
    preview(screen(0));
    const auto other = composition()->slides().at(1);
    HeldCopies copies(*controller.mediaContainer());
    const LayerImportResult started =
        controller.importFiles({makeFile("Backdrop.mov", "frames")}, {LayerSection::base, 0});
    ASSERT_TRUE(started.pending);
    compositor->goTo(other);
    copies.release();
    const LayerImportResult ended = settled(controller, started);
    ASSERT_TRUE(ended.error) << "the operator was told nothing";
    EXPECT_EQ(*ended.error, CompositionListController::importLeftText());
    EXPECT_TRUE(slide->baseLayers().empty());
    EXPECT_TRUE(other->baseLayers().empty());
}

// A file dropped on the layer list while the operator goes on. The layer lands below the layer it
// was dropped under, wherever that is by then; it is shown and selected only when the operator did
// nothing meanwhile, else every screen goes on showing what it showed: an overlay lands hidden, a
// base layer unchosen (and one landing on top does not take the place of the first base layer that
// screens without a choice show).
struct LateLayer {
    const char* name;
    LayerSection section;
    std::size_t index;
    // What the operator does while the copy waits; none: nothing.
    std::function<void()> meanwhile;
    std::size_t landsAt;
};

TEST_F(MediaCopyLayerTest, ALateLayerTakesTheScreensOnlyWhenTheOperatorDidNothingMeanwhile) {
    const std::vector<LateLayer> cases{
        {"overlay, nothing meanwhile", LayerSection::overlay, 1, nullptr, 1},
        {"overlay, another layer chosen", LayerSection::overlay, 1,
         [this] { controller.selectionDidChange({composition()->overlayLayers().at("O2")}); }, 1},
        {"overlay, a layer added above", LayerSection::overlay, 1,
         [this] { composition()->insertOverlayLayer("O0", LayerState{.name = "O0"}, 0, &undo()); }, 2},
        {"base on top, nothing meanwhile", LayerSection::base, 0, nullptr, 0},
        {"base on top, a cue", LayerSection::base, 0,
         [this] { document->scene()->goToCue(*document->scene()->cue("Q1")); }, 0},
        {"base, another base layer chosen", LayerSection::base, 1,
         [this] { controller.setCellVisibility(slide->baseLayer("B2"), true); }, 1},
    };
    document->scene()->insertCue("Q1", "Cue 1", 0, true, nullptr);
    composition()->insertCueMark("Q1", CueMarkState{.name = "Cue 1"}, 0, nullptr);
    for (const LateLayer& late : cases) {
        SCOPED_TRACE(late.name);
        addOverlay("O1");
        addOverlay("O2");
        addBase("B1");
        addBase("B2");
        preview(screen(0));
        nextTurn();
        // What each screen shows: its base layer and the overlays shown on the slide.
        auto shows = [&] {
            std::vector<std::string> shown;
            for (const auto& player : group->players())
                shown.push_back(player->identifier() + ": " +
                                slide->baseLayerForPlayer(player->identifier())->name());
            for (const auto& [identifier, overlay] : composition()->overlayLayers())
                if (controller.isShown(*overlay))
                    shown.push_back("overlay " + overlay->name());
            return shown;
        };
        const auto& layers =
            late.section == LayerSection::overlay ? composition()->overlayLayers() : slide->baseLayers();

        HeldCopies copies(*controller.mediaContainer());
        const LayerImportResult started =
            controller.importFiles({makeFile(std::string(late.name) + ".mov", std::string(1 << 16, 'l'))},
                                   {late.section, late.index});
        ASSERT_TRUE(started.pending);
        ASSERT_TRUE(eventually([&] { return copies.started(); }));
        nextTurn();
        if (late.meanwhile)
            late.meanwhile();
        nextTurn();
        const auto selected = compositor->selectedLayers();
        const auto screens = shows();

        copies.release();
        const LayerImportResult ended = settled(controller, started);
        ASSERT_FALSE(ended.error) << *ended.error;
        ASSERT_EQ(ended.added.size(), 1u);
        const auto& layer = ended.added.front();
        ASSERT_LT(late.landsAt, layers.size());
        EXPECT_EQ((layers.begin() + std::ptrdiff_t(late.landsAt))->second, layer)
            << "the layer landed beside another";
        if (!late.meanwhile) {
            EXPECT_EQ(compositor->selectedLayers(), Layers{layer}) << "a quiet landing was not selected";
            EXPECT_TRUE(controller.isShown(*layer)) << "a quiet landing was not shown";
        } else {
            EXPECT_EQ(compositor->selectedLayers(), selected) << "the landing took the selection";
            EXPECT_EQ(shows(), screens) << "the landing moved the screens";
        }

        // The next case starts afresh.
        while (!composition()->overlayLayers().empty())
            composition()->removeOverlayLayer(0, nullptr);
        while (!slide->baseLayers().empty())
            slide->removeBaseLayer(0, nullptr);
        slide->setBaseSelection({});
        nextTurn();
    }
}

// Slides and layers of another document dropped on both lists, each record with its own clip.
class MediaCopyDropTest : public SlideListTest {
protected:
    MediaCopyDropTest() {
        layerCompositor->goTo(composition()->slides().front());
        layers.setCompositor(layerCompositor);
    }

    // A way records of another document come in: what the drag carries of the clips, and the rows
    // of the list it lands in.
    struct Way {
        const char* name;
        const char* kind; // as the operator is told of it
        std::function<std::unique_ptr<QMimeData>(MediaCopyDropTest&, const std::vector<std::string>&)> drag;
        // The drop at a row of the list.
        std::function<ListDropResult(MediaCopyDropTest&, const QMimeData&, int row)> drop;
        // The media names of the list's rows, in order.
        std::function<std::vector<std::string>(MediaCopyDropTest&)> rows;
        // The list goes to another composition or slide.
        std::function<void(MediaCopyDropTest&)> leave;
        // An edit adds a row of that name at the top of the list.
        std::function<void(MediaCopyDropTest&, const std::string&)> addOnTop;
    };
    static std::vector<Way> ways() {
        auto layerWay = [](const char* name, LayerSection section) {
            return Way{name,
                       "layer",
                       [](MediaCopyDropTest& test, const std::vector<std::string>& clips) {
                           std::vector<std::shared_ptr<Layer>> dragged;
                           for (const std::string& clip : clips)
                               dragged.push_back(
                                   test.foreignComposition()->overlayLayers().at(test.foreignLayer(clip)));
                           return layerMimeData(dragged);
                       },
                       [section](MediaCopyDropTest& test, const QMimeData& data, int row) {
                           return test.layerDrops.drop(data, test.layerModel.sectionIndex(section), row,
                                                       DragSource::otherDocument, Qt::NoModifier);
                       },
                       [section](MediaCopyDropTest& test) {
                           std::vector<std::string> media;
                           for (const auto& layer : test.layerModel.layers(section))
                               media.push_back(layer->media().value_or(""));
                           return media;
                       },
                       [](MediaCopyDropTest& test) {
                           const auto& slides = test.composition()->slides();
                           test.layerCompositor->goTo(
                               test.layerCompositor->shown == slides.front() ? slides.at(1) : slides.front());
                       },
                       [section](MediaCopyDropTest& test, const std::string& name) {
                           if (section == LayerSection::overlay)
                               test.composition()->insertOverlayLayer(name, LayerState{.name = name}, 0,
                                                                      &test.undo());
                           else
                               test.layerCompositor->shown->insertBaseLayer(name, LayerState{.name = name}, 0,
                                                                            &test.undo());
                       }};
        };
        return {
            {"slides", "slide",
             [](MediaCopyDropTest& test, const std::vector<std::string>& clips) {
                 std::vector<std::shared_ptr<Item>> dragged;
                 for (const std::string& clip : clips)
                     dragged.push_back(test.foreignSlide(clip));
                 return slideListMimeData(dragged);
             },
             [](MediaCopyDropTest& test, const QMimeData& data, int row) {
                 return test.slideDrops.drop(data, {}, row, DragSource::otherDocument, Qt::NoModifier);
             },
             [](MediaCopyDropTest& test) {
                 std::vector<std::string> media;
                 for (const auto& slide : test.composition()->slides()) {
                     const auto base = slide->baseLayerForPlayer(std::nullopt);
                     media.push_back(base ? base->media().value_or("") : "");
                 }
                 return media;
             },
             [](MediaCopyDropTest& test) {
                 auto& scene = *test.document->scene();
                 scene.insertGroup(PlayerGroup::makeRecord("Balcony"), scene.groups().size(), true, nullptr);
                 test.controller.setCompositor(std::make_shared<FakeListCompositor>(scene.groups().back()));
             },
             [](MediaCopyDropTest& test, const std::string& name) {
                 test.composition()->insertSlide(name, SlideState{.name = name}, 0, &test.undo());
             }},
            layerWay("overlay layers", LayerSection::overlay),
            layerWay("base layers", LayerSection::base),
        };
    }
    // No unfinished copy is left, and one undo takes the rows that landed away.
    void expectNoCopyLeftAndOneUndoStep(const Way& way, const std::vector<std::string>& before) {
        EXPECT_EQ(strays(area(), {}), std::vector<std::string>{}) << "an unfinished copy was left";
        nextTurn();
        undo().undo();
        EXPECT_EQ(way.rows(*this), before) << "the drop was not one undo step";
        nextTurn();
    }
    ListDropResult settled(const Way& way, const ListDropResult& started) {
        return std::string(way.kind) == "slide" ? settledDrop<SlideImportResult>(controller, started)
                                                : settledDrop<LayerImportResult>(layers, started);
    }

    std::shared_ptr<Composition> foreignComposition() const {
        return other->scene()->groups().front()->composition();
    }
    // The clip, a file large enough that a copy of it is no accident, in the other document's store.
    std::string foreignMedia(const std::string& clip) {
        return other->mediaContainer()
            ->importFile(makeFile(clip + ".mov", std::string(1 << 20, 'v') + clip))
            .rawValue;
    }
    std::shared_ptr<Slide> foreignSlide(const std::string& clip) {
        auto slide = foreignComposition()->insertSlide(clip, SlideState{.name = clip}, 0, nullptr);
        slide->insertBaseLayer(
            "L", LayerState{.name = clip, .kind = LayerKind::videoFile, .media = foreignMedia(clip)}, 0,
            nullptr);
        return slide;
    }
    std::string foreignLayer(const std::string& clip) {
        foreignComposition()->insertOverlayLayer(
            clip, LayerState{.name = clip, .kind = LayerKind::videoFile, .media = foreignMedia(clip)}, 0,
            nullptr);
        return clip;
    }
    // The file of a media name of this document.
    std::optional<fs::path> stored(const std::string& media) const {
        auto file = document->mediaContainer()->url(MediaName{media});
        std::error_code error;
        return file && fs::is_regular_file(*file, error) ? file : std::nullopt;
    }

    std::shared_ptr<SceneDocument> other = SceneDocument::make();
    SlideListDrops slideDrops{controller, model};
    LayerListModel layerModel;
    LayerListController layers{layerModel};
    std::shared_ptr<FakeListCompositor> layerCompositor =
        std::make_shared<FakeListCompositor>(group->players().front());
    LayerListDrops layerDrops{layers, layerModel};
};

TEST_F(MediaCopyDropTest, RecordsOfAnotherDocumentLandInOneStepOnceTheirMediaAreStored) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        const std::string prefix = std::string(way.name).substr(0, 4);
        const std::vector<std::string> clips{prefix + "Opening", prefix + "Finale"};
        const auto data = way.drag(*this, clips);
        const std::vector<std::string> before = way.rows(*this);
        HeldCopies copies(*document->mediaContainer());
        const ListDropResult started = way.drop(*this, *data, 0);
        ASSERT_TRUE(started.pending) << "the drop did not wait for its copies";
        ASSERT_TRUE(eventually([&] { return copies.started(); })) << "no copy started";
        bool ran = false;
        mainQueue().post([&] { ran = true; });
        mainThread.queue.runOneTurn();
        EXPECT_TRUE(ran) << "the main queue did not run while a copy was held";
        EXPECT_EQ(way.rows(*this), before) << "rows came before their media";

        copies.release();
        const ListDropResult ended = settled(way, started);
        ASSERT_FALSE(ended.error) << *ended.error;
        EXPECT_TRUE(ended.changed);
        const std::vector<std::string> after = way.rows(*this);
        ASSERT_EQ(after.size(), before.size() + clips.size());
        for (std::size_t index = 0; index < clips.size(); ++index) {
            SCOPED_TRACE(clips[index]);
            const auto file = stored(after[index]);
            ASSERT_TRUE(file) << after[index] << " is not in the store";
            EXPECT_EQ(fs::file_size(*file), (1u << 20) + clips[index].size());
            EXPECT_NE(after[index].find(clips[index]), std::string::npos) << after[index];
        }
        expectNoCopyLeftAndOneUndoStep(way, before);
    }
}

TEST_F(MediaCopyDropTest, ARecordWhoseMediaCannotBeCopiedIsLeftOutAndTheOthersLand) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        const std::string prefix = std::string(way.name).substr(0, 4);
        const std::vector<std::string> clips{prefix + "First", prefix + "Broken", prefix + "Third"};
        const auto data = way.drag(*this, clips);
        const std::vector<std::string> before = way.rows(*this);
        HeldCopies copies(*document->mediaContainer(), [](const fs::path& source, const fs::path& target) {
            if (source.filename().string().find("Broken") == std::string::npos)
                return cloneItem(source, target, FileSharing::copyOnWrite);
            std::ofstream(target, std::ios::binary) << "part of it";
            throw fs::filesystem_error("cannot copy media file", source, target,
                                       std::make_error_code(std::errc::no_space_on_device));
        });
        const ListDropResult started = way.drop(*this, *data, 0);
        ASSERT_TRUE(started.pending);
        copies.release();
        const ListDropResult ended = settled(way, started);
        ASSERT_TRUE(ended.error) << "the operator was told nothing";
        EXPECT_EQ(*ended.error, "The media of \"" + prefix +
                                    "Broken\" could not be copied into this document, so that " + way.kind +
                                    " was not added.");
        const std::vector<std::string> after = way.rows(*this);
        ASSERT_EQ(after.size(), before.size() + 2);
        EXPECT_NE(after[0].find(prefix + "First"), std::string::npos) << after[0];
        EXPECT_NE(after[1].find(prefix + "Third"), std::string::npos) << after[1];
        EXPECT_TRUE(stored(after[0]) && stored(after[1]));
        // Neither the part of the failed copy nor a file of it in the store.
        EXPECT_EQ(strays(document->mediaContainer()->stagingDirectoryURL(), {"Broken"}),
                  std::vector<std::string>{});
        expectNoCopyLeftAndOneUndoStep(way, before);
    }
}

TEST_F(MediaCopyDropTest, RecordsForAListThatMovedMeanwhileAreToldNotAdded) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        const auto data = way.drag(*this, {std::string(way.name).substr(0, 4) + "Moved"});
        const auto aimed = composition();
        const std::vector<std::string> before = way.rows(*this);
        const std::size_t items = aimed->items().size();
        const std::size_t overlays = aimed->overlayLayers().size();
        HeldCopies copies(*document->mediaContainer());
        const ListDropResult started = way.drop(*this, *data, 0);
        ASSERT_TRUE(started.pending);
        way.leave(*this);
        copies.release();
        const ListDropResult ended = settled(way, started);
        ASSERT_TRUE(ended.error) << "the operator was told nothing";
        EXPECT_EQ(*ended.error, CompositionListController::importLeftText());
        EXPECT_FALSE(ended.changed);
        EXPECT_EQ(aimed->items().size(), items);
        EXPECT_EQ(aimed->overlayLayers().size(), overlays);
        for (const auto& slide : aimed->slides())
            EXPECT_TRUE(slide->baseLayers().empty()) << slide->name();
    }
}

// Where the screens of the group are: the slide the group's number names, and each screen's (the
// numbers follow their slides as rows come and go).
std::vector<std::string> screenPlaces(const PlayerGroup& group) {
    const auto& slides = group.composition()->slides();
    auto place = [&](std::optional<std::int64_t> number) -> std::string {
        if (!number)
            return "none";
        return *number >= 1 && *number <= std::int64_t(slides.size())
                   ? slides[std::size_t(*number - 1)]->name()
                   : "number " + std::to_string(*number);
    };
    std::vector<std::string> places{place(group.slideNumber())};
    for (const auto& player : group.players())
        places.push_back(place(player->slideNumber()));
    return places;
}

// A file dropped on the slide list or chosen in the media explorer lands once its copy ends; until
// then the operator goes on: chooses a slide or a screen, performs a cue, adds, deletes or moves
// slides. The new slide goes below the row it was dropped under, wherever that row is by then, and
// takes the selection and the screens only when the operator did none of that meanwhile.
TEST_F(MediaCopyDropTest, ALateLandingLeavesTheSelectionAndTheScreensWhereTheOperatorPutThem) {
    addSceneCue("Q1", "Cue 1");
    addMark("Q1", 1);
    compositor->plays = true;
    const auto container = document->mediaContainer();
    for (const std::uint32_t seed : testSeeds(1, 24)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](std::size_t bound) {
            return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
        };
        const std::string name = "Late" + std::to_string(seed);
        const fs::path file = makeFile(name + ".mov", std::string(1 << 16, 'l'));
        const auto& items = composition()->items();
        const std::size_t index = below(items.size() + 1);
        // The rows above the drop, nearest last: the new slide goes below the first still there.
        std::vector<std::string> above;
        for (std::size_t row = 0; row < index; ++row)
            above.push_back((items.begin() + std::ptrdiff_t(row))->first);
        const bool chosen = seed % 2 == 0;

        HeldCopies copies(*container);
        const auto started = chosen
                                 ? controller.insertChosenSource(
                                       MediaChoice::fileRecord(QString::fromStdString(file.string())), index)
                                 : SlideImportResult{.pending = slideDrops
                                                                    .drop(*filesData({file}), {}, int(index),
                                                                          DragSource::outside, Qt::NoModifier)
                                                                    .pending};
        ASSERT_TRUE(started.pending) << "the import did not wait for its copy";
        ASSERT_TRUE(eventually([&] { return copies.started(); })) << "no copy started";
        nextTurn();

        const std::size_t acts = below(4);
        std::vector<std::string> done;
        for (std::size_t act = 0; act < acts; ++act) {
            const auto& slides = composition()->slides();
            switch (below(7)) {
            case 0:
                done.push_back("chose a slide");
                controller.selectionDidChange({slides.at(below(slides.size()))});
                break;
            case 1:
                done.push_back("performed the cue");
                document->scene()->goToCue(*document->scene()->cue("Q1"));
                break;
            case 2: {
                done.push_back("added a slide");
                const std::string added = "Added" + std::to_string(seed) + "-" + std::to_string(act);
                composition()->insertSlide(added, SlideState{.name = added}, below(items.size() + 1),
                                           &undo());
                break;
            }
            case 3:
                if (slides.size() > 2) {
                    done.push_back("deleted a slide");
                    controller.deleteItems({slides.at(below(slides.size()))});
                    break;
                }
                [[fallthrough]];
            case 4: {
                done.push_back("moved a row");
                const std::size_t from = below(items.size());
                composition()->moveItem(from, (from + 1 + below(items.size() - 1)) % items.size(), &undo());
                break;
            }
            case 5: {
                // As the transport's next and previous do: no selection, no edit.
                done.push_back("went to another slide");
                const auto current = compositor->currentSlide();
                auto to = slides.at(below(slides.size()));
                if (to == current)
                    to = slides.at((composition()->indexOfSlide(*to).value() + 1) % slides.size());
                compositor->showSlide(to);
                break;
            }
            default: {
                done.push_back("chose a screen");
                compositor =
                    std::make_shared<FakeListCompositor>(group->players().at(below(2)), composition());
                compositor->plays = true;
                controller.setCompositor(compositor);
                break;
            }
            }
            nextTurn();
        }
        SCOPED_TRACE(::testing::PrintToString(done));
        const auto selected = compositor->selectedItems();
        const auto screens = screenPlaces(*group);

        copies.release();
        const SlideImportResult ended =
            CompositionListTest::settled(controller, SlideImportResult{.pending = true});
        ASSERT_FALSE(ended.error) << *ended.error;
        auto landed = std::find_if(items.begin(), items.end(),
                                   [&](const auto& entry) { return entry.second->name() == name; });
        ASSERT_NE(landed, items.end()) << "no slide landed";
        std::size_t expected = 0;
        for (auto row = above.rbegin(); row != above.rend() && expected == 0; ++row)
            if (auto found = items.find(*row); found != items.end())
                expected = std::size_t(found - items.begin()) + 1;
        EXPECT_EQ(std::size_t(landed - items.begin()), expected) << "the slide landed beside another row";
        const auto slide = std::dynamic_pointer_cast<Slide>(landed->second);
        if (acts == 0) {
            EXPECT_EQ(compositor->selectedItems(), SlideListItems{slide})
                << "a quiet landing was not selected";
            EXPECT_EQ(compositor->player()->slideNumber(),
                      std::int64_t(composition()->indexOfSlide(*slide).value()) + 1)
                << "the screens did not go to a quiet landing";
        } else {
            EXPECT_EQ(compositor->selectedItems(), selected) << "the landing took the selection";
            EXPECT_EQ(screenPlaces(*group), screens) << "the landing moved the screens";
        }
        nextTurn();
    }
}

// Records copying their media land below the row they were dropped under, wherever the operator's
// edits meanwhile put it.
TEST_F(MediaCopyDropTest, RecordsThatLandLateGoBelowTheRowTheyWereDroppedUnder) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        const std::string prefix = std::string(way.name).substr(0, 4);
        way.addOnTop(*this, prefix + "Under");
        nextTurn();
        const auto data = way.drag(*this, {prefix + "Late"});
        const std::size_t before = way.rows(*this).size();
        HeldCopies copies(*document->mediaContainer());
        const ListDropResult started = way.drop(*this, *data, 1);
        ASSERT_TRUE(started.pending);
        way.addOnTop(*this, prefix + "Meanwhile");
        nextTurn();
        copies.release();
        const ListDropResult ended = settled(way, started);
        ASSERT_FALSE(ended.error) << *ended.error;
        const std::vector<std::string> after = way.rows(*this);
        ASSERT_EQ(after.size(), before + 2);
        EXPECT_NE(after[2].find(prefix + "Late"), std::string::npos)
            << "the records landed beside another row: " << ::testing::PrintToString(after);
    }
}

// Records whose files the other document no longer holds: one whose name this document holds, one
// it does not. Where their files are and whether this store holds their names is looked at on the
// import worker, never on the window's thread: the drop waits for that look, and its answer stands
// (a file removed after it is not looked at again on the window).
TEST_F(MediaCopyDropTest, TheWindowLooksAtNoFileOfTheRecordsItTakes) {
    for (const Way& way : ways()) {
        SCOPED_TRACE(way.name);
        const std::string prefix = std::string(way.name).substr(0, 4);
        const auto data = way.drag(*this, {prefix + "Held", prefix + "Gone"});
        const auto here = document->mediaContainer();
        here->createStagingDirectory();
        std::optional<std::string> held;
        for (const MediaName& name : other->mediaContainer()->stagedMediaNames())
            if (name.rawValue.starts_with(prefix + "Held")) {
                held = name.rawValue;
                fs::copy_file(*other->mediaContainer()->url(name),
                              here->stagingDirectoryURL() / name.rawValue);
            }
        ASSERT_TRUE(held);
        fs::remove_all(other->mediaContainer()->stagingDirectoryURL());
        nextTurn();
        const std::vector<std::string> before = way.rows(*this);
        const ListDropResult started = way.drop(*this, *data, 0);
        ASSERT_TRUE(started.pending) << "the records' files were looked for on the window's thread";
        EXPECT_EQ(way.rows(*this), before);
        ASSERT_TRUE(eventually([&] { return mainThread.queue.pendingTaskCount() > 0; }));
        fs::remove(here->stagingDirectoryURL() / *held);
        const ListDropResult ended = settled(way, started);
        ASSERT_TRUE(ended.error) << "the operator was told nothing";
        EXPECT_EQ(*ended.error, "The media of \"" + prefix +
                                    "Gone\" could not be copied into this document, so that " + way.kind +
                                    " was not added.");
        std::vector<std::string> expected = before;
        expected.insert(expected.begin(), *held);
        EXPECT_EQ(way.rows(*this), expected) << "the record this store held was judged on the window";
        expectNoCopyLeftAndOneUndoStep(way, before);
    }
}

// Files dragged in from another program are judged by their names: the window reads nothing of them
// during the drag or at the drop; the import worker looks at what is dropped, and tells of a file
// that is not there.
TEST_F(MediaCopyDropTest, DraggedFilesAreJudgedByNameAndOnlyTheWorkerLooksAtTheDrop) {
    const LooksOnWorkers looksOnWorkers;
    const fs::path notes = makeFile("notes.txt", "words");
    const fs::path gone = root.path() / "Gone.png";
    auto dragOf = [](const std::vector<fs::path>& files) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const fs::path& file : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        data->setUrls(urls);
        return data;
    };
    struct FileWay {
        const char* name;
        std::function<DropOperation(const QMimeData&)> operation;
        std::function<ListDropResult(const QMimeData&)> drop;
        std::function<ListDropResult(const ListDropResult&)> settled;
        std::function<std::size_t()> rows;
    };
    const QModelIndex overlays = layerModel.sectionIndex(LayerSection::overlay);
    const std::vector<FileWay> ways{
        {"slides",
         [&](const QMimeData& data) { return slideDrops.operation(data, {}, 0, DragSource::outside, {}); },
         [&](const QMimeData& data) { return slideDrops.drop(data, {}, 0, DragSource::outside, {}); },
         [&](const ListDropResult& started) { return settledDrop<SlideImportResult>(controller, started); },
         [&] { return composition()->items().size(); }},
        {"layers",
         [&](const QMimeData& data) {
             return layerDrops.operation(data, overlays, 0, DragSource::outside, {});
         },
         [&](const QMimeData& data) { return layerDrops.drop(data, overlays, 0, DragSource::outside, {}); },
         [&](const ListDropResult& started) { return settledDrop<LayerImportResult>(layers, started); },
         [&] { return composition()->overlayLayers().size(); }},
    };
    for (const FileWay& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_EQ(way.operation(*dragOf({notes})), DropOperation::none);
        const auto data = dragOf({gone, notes});
        EXPECT_EQ(way.operation(*data), DropOperation::copy) << "the dragged files were looked at";
        const std::size_t before = way.rows();
        const ListDropResult started = way.drop(*data);
        ASSERT_TRUE(started.pending) << "the dropped files were looked at on the window's thread";
        const ListDropResult ended = way.settled(started);
        ASSERT_TRUE(ended.error) << "the operator was told nothing";
        EXPECT_NE(ended.error->find("Gone.png"), std::string::npos) << *ended.error;
        EXPECT_EQ(way.rows(), before);
    }
}

class MediaCopyGroupTest : public PlayerListTest {
protected:
    // What a drag of a group of another document carries: its overlay layers show the clips.
    PlayerRowsPayload foreignGroup(const std::vector<std::string>& clips) {
        auto container = other->mediaContainer();
        PlayerData record = PlayerGroup::makeRecord("Stage");
        record.compstate = CompositionState{};
        record.compstate->overlay = IdentifierMap<LayerState>{};
        record.compstate->overlays = OrderedSet<std::string>{};
        for (const std::string& clip : clips) {
            const auto media =
                container->importFile(makeFile(clip + ".mov", std::string(1 << 20, 'g'))).rawValue;
            (*record.compstate->overlay)[clip] =
                LayerState{.name = clip, .kind = LayerKind::videoFile, .media = media};
            record.compstate->overlays->insert(clip);
        }
        other->scene()->insertGroup(record, 0, false, nullptr);
        return readPlayerRows(*writePlayerRows({other->scene()->groups().front()}),
                              PasteboardOrigin::thisProgram);
    }
    bool drop(PlayerListController& list, const PlayerRowsPayload& rows) {
        const DropPlan plan = list.planner().plan({{}, 1}, list.dropPayload(rows, DragSource::otherDocument),
                                                  Qt::NoModifier, DragSource::otherDocument);
        return list.acceptDrop(plan, rows, DragSource::otherDocument);
    }
    // The media names of the group's overlay layers, by layer name.
    std::map<std::string, std::string> overlayMedia(const PlayerGroup& landed) const {
        std::map<std::string, std::string> media;
        for (const auto& [identifier, layer] : landed.composition()->overlayLayers())
            media[layer->name()] = layer->media().value_or("");
        return media;
    }

    std::shared_ptr<SceneDocument> other = SceneDocument::make();
};

TEST_F(MediaCopyGroupTest, AGroupLandsInOneStepOnceItsMediaAreCopiedAndAFailedCopyKeepsItsName) {
    open({{"Hall"}});
    const auto dragged = foreignGroup({"Loop", "Broken"});
    const std::string broken = dragged.groups.front().data.compstate->overlay->at("Broken").media.value();
    HeldCopies copies(*host.document->mediaContainer(), [](const fs::path& source, const fs::path& target) {
        if (source.filename().string().find("Broken") == std::string::npos)
            return cloneItem(source, target, FileSharing::copyOnWrite);
        throw fs::filesystem_error("cannot copy media file", source, target,
                                   std::make_error_code(std::errc::no_space_on_device));
    });
    ASSERT_TRUE(drop(controller, dragged));
    ASSERT_TRUE(eventually([&] { return copies.started(); })) << "no copy started";
    bool ran = false;
    mainQueue().post([&] { ran = true; });
    mainThread.queue.runOneTurn();
    EXPECT_TRUE(ran) << "the main queue did not run while a copy was held";
    EXPECT_EQ(rows(), (SceneTree{{"Hall"}})) << "the group came before its media";

    copies.release();
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return scene().groups().size() == 2u; }));
    EXPECT_EQ(rows(), (SceneTree{{"Hall"}, {"Stage"}}));
    const auto media = overlayMedia(*group(1));
    ASSERT_EQ(media.size(), 2u);
    const auto stored = host.document->mediaContainer()->url(MediaName{media.at("Loop")});
    ASSERT_TRUE(stored && fs::is_regular_file(*stored)) << media.at("Loop") << " is not in the store";
    EXPECT_EQ(fs::file_size(*stored), 1u << 20);
    EXPECT_EQ(media.at("Broken"), broken) << "a layer whose copy failed was renamed";
    EXPECT_EQ(strays(area(), {}), std::vector<std::string>{}) << "an unfinished copy was left";
    endTurn();
    undo().undo();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Hall"}})) << "the drop was not one undo step";
}

// A group whose file its folders no longer hold: the window does not look for it, and the group
// lands once the import worker found nothing, its layer keeping its name.
TEST_F(MediaCopyGroupTest, TheWindowLooksAtNoFileOfTheGroupsMedia) {
    open({{"Hall"}});
    const auto dragged = foreignGroup({"Gone"});
    const std::string gone = dragged.groups.front().data.compstate->overlay->at("Gone").media.value();
    fs::remove_all(other->mediaContainer()->stagingDirectoryURL());
    ASSERT_TRUE(drop(controller, dragged));
    EXPECT_EQ(rows(), (SceneTree{{"Hall"}})) << "the group's file was looked for on the window's thread";
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return scene().groups().size() == 2u; }));
    EXPECT_EQ(overlayMedia(*group(1)), (std::map<std::string, std::string>{{"Gone", gone}}));
}

TEST_F(MediaCopyGroupTest, AGroupWhoseListWentMeanwhileLandsNowhere) {
    open({{"Hall"}});
    const auto dragged = foreignGroup({"Gone"});
    HeldCopies copies(*host.document->mediaContainer());
    auto list = std::make_unique<PlayerListController>(model, host);
    ASSERT_TRUE(drop(*list, dragged));
    list.reset();
    copies.release();
    bool ended = false;
    host.document->mediaContainer()->extension<MediaImports>().importFiles(
        {}, [&](const MediaImports::Outcome&) { ended = true; });
    // The worker copies in order: once a later import ended, the drop's copies had ended too.
    ASSERT_TRUE(eventually(mainThread.queue, [&] { return ended; }));
    mainThread.queue.drain();
    EXPECT_EQ(sceneTree(scene()), (SceneTree{{"Hall"}}));
}

} // namespace
} // namespace tandrel::test
