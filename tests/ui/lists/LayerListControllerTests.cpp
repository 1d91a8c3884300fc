// The layer list without widgets: its two sections follow the compositor, its commands validate and
// act on the acted-on layers (visibility, base-layer choice, shuffle, delete with the follow-up
// selection), a row-by-row edit resets only rows it left out of step, new layers go where the
// selection says and become visible and selected in one named undo step, files are imported as
// layers all together or not at all, and a source chosen in the media explorer becomes a layer, its
// file copied into the store.
#include "LayerListFixture.h"

#include "media/MediaContainer.h"
#include "support/Seeds.h"
#include "ui/lists/MediaFileKind.h"
#include "ui/media/MediaChoice.h"

#include <QSignalSpy>

#include <set>

namespace tandrel::test {
namespace {

// With no preview, the model shows only the overlay section and gives it no child rows, although
// O1 exists. Toggle and delete are off because nothing is acted on, while adding a blank layer
// stays on. The controller still holds a composition, but that composition belongs to no scene.
TEST_F(LayerListTest, WithoutCompositorOnlyTheEmptyOverlaySectionShowsAndCommandsAreOff) {
    addOverlay("O1");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data(LayerListModel::sectionKeyRole).toString(), "<OVERLAY>");
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    for (auto command : {LayerListCommand::toggleVisibility, LayerListCommand::deleteLayers})
        EXPECT_FALSE(controller.validate(command, {}).enabled) << int(command);
    EXPECT_TRUE(controller.validate(LayerListCommand::addBlank, {}).enabled);
    EXPECT_FALSE(controller.isToggleEnabled());
    std::mt19937 random(1);
    controller.shuffleBaseSelection(random); // nothing to deal, nothing happens
    EXPECT_FALSE(controller.composition()->enclosingScene());
}

// Section header rows can be neither selected nor dragged, while layer rows can be selected.
TEST_F(LayerListTest, SectionsFollowTheCompositorAndHeadersCannotBeSelected) {
    addOverlay("O1");
    addBase("B1");
    addBase("B2");
    preview(screen(0));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1"}));
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"B1", "B2"}));
    for (LayerSection section : {LayerSection::overlay, LayerSection::base}) {
        EXPECT_FALSE(model.flags(model.sectionIndex(section)) & Qt::ItemIsSelectable);
        EXPECT_FALSE(model.flags(model.sectionIndex(section)) & Qt::ItemIsDragEnabled);
    }
    EXPECT_TRUE(model.flags(model.indexOf(*slide->baseLayer("B1"))) & Qt::ItemIsSelectable);

    // Without a current slide the base section disappears, leaving the overlay section as the only
    // top-level row.
    compositor->goTo(nullptr); // no slide: no base section
    EXPECT_EQ(model.rowCount(), 1);
    // The second slide has none of the base layers added by the fixture, so its base section is
    // empty.
    compositor->goTo(composition()->slides().at(1));
    EXPECT_TRUE(names(LayerSection::base).empty());

    // A change of any composition's overlay list reloads the rows.
    compositor->goTo(slide);
    // Adding an overlay and removing a base layer straight through the model both update the rows,
    // with no call to reload.
    addOverlay("O2");
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "O2"}));
    slide->removeBaseLayer(0, nullptr);
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"B2"}));
}

// A selection made in the view reaches the compositor, and the compositor's change notification
// calls selectCompositorRows once to show it. During a reload, a selection reported by the view is
// refused, so the compositor keeps {first} after reload.
TEST_F(LayerListTest, SelectionTravelsBothWaysButNotWhileReloading) {
    auto first = addOverlay("O1");
    auto second = addOverlay("O2");
    preview(group);
    int selectCalls = 0;
    controller.selectCompositorRows = [&] {
        ++selectCalls;
        // What a view does when it applies the compositor's selection during a reload.
        EXPECT_FALSE(controller.isReloading() && controller.selectionDidChange({second}));
    };
    EXPECT_TRUE(controller.selectionDidChange({first}));
    EXPECT_EQ(compositor->selectedLayers(), (Layers{first}));
    EXPECT_EQ(selectCalls, 1); // the compositor's change comes back to be shown
    controller.reload();
    EXPECT_EQ(compositor->selectedLayers(), (Layers{first}));
}

// The toggle command's title and check mark come from the first acted-on layer only. An overlay
// shown on this slide reads "Hide Overlay", a hidden one "Show Overlay", and a base layer "Use as
// Base Layer", checked when it is the preview's base layer (B1, the first one added). With nothing
// acted on, the command is disabled and reads "Show Overlay".
TEST_F(LayerListTest, MenuTitlesFollowTheFirstActedOnLayer) {
    auto shown =
        addOverlay("Shown", LayerState{.visibleOn = IdentifierMap<bool>{{slide->identifier(), true}}});
    auto hidden = addOverlay("Hidden");
    auto base1 = addBase("B1");
    auto base2 = addBase("B2");
    preview(screen(0));
    struct Case {
        Layers actedOn;
        std::string title;
        bool checked;
    };
    const Case cases[] = {
        {{}, "Show Overlay", false},
        {{shown, hidden}, "Hide Overlay", false},
        {{hidden}, "Show Overlay", false},
        {{base1}, "Use as Base Layer", true},
        {{base2, shown}, "Use as Base Layer", false},
    };
    for (const Case& c : cases) {
        auto state = controller.validate(LayerListCommand::toggleVisibility, c.actedOn);
        EXPECT_EQ(state.enabled, !c.actedOn.empty()) << c.title;
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.checked, c.checked) << c.title;
    }
}

// The first layer sets the direction for all of them: the hidden overlay is shown, and base2 is
// chosen for screen(1) only, while screen(0) keeps base1.
TEST_F(LayerListTest, TheFirstLayerDecidesAndAShownBaseLayerCannotBeHidden) {
    auto overlay = addOverlay("O1");
    auto base1 = addBase("B1");
    auto base2 = addBase("B2");
    preview(screen(1));
    const std::string player = screen(1)->identifier();

    // Hidden overlay first: it shows on this slide only, and the base layer becomes the shown one.
    controller.toggleVisibility({overlay, base2});
    EXPECT_EQ(overlay->state().visibleOn, (IdentifierMap<bool>{{slide->identifier(), true}}));
    EXPECT_EQ(slide->baseLayerForPlayer(player), base2);
    EXPECT_EQ(slide->baseLayerForPlayer(screen(0)->identifier()), base1);

    // A shown base layer toggled again changes nothing; neither does its cell switched off.
    controller.toggleVisibility({base2});
    controller.setCellVisibility(base2, false);
    EXPECT_EQ(slide->baseLayerForPlayer(player), base2);
    controller.setCellVisibility(base1, true);
    EXPECT_EQ(slide->baseLayerForPlayer(player), base1);

    // Undo shows the overlay again.
    nextTurn();
    controller.toggleVisibility({overlay});
    EXPECT_EQ(overlay->state().visibleOn, (IdentifierMap<bool>{{slide->identifier(), false}}));
    undo().undo();
    EXPECT_TRUE(controller.isShown(*overlay));

    // Without a current slide an overlay stays as it is, while the command stays enabled.
    compositor->goTo(nullptr);
    controller.toggleVisibility({overlay});
    EXPECT_EQ(overlay->state().visibleOn, (IdentifierMap<bool>{{slide->identifier(), true}}));
    EXPECT_TRUE(controller.validate(LayerListCommand::toggleVisibility, {overlay}).enabled);
    EXPECT_EQ(controller.validate(LayerListCommand::toggleVisibility, {overlay}).title, "Show Overlay");
}

// For a previewed group the toggle state is true only while every player uses the layer. Once
// screen(2) switches to base2, both layers report the mixed state (nullopt).
TEST_F(LayerListTest, AGroupsToggleIsMixedWhenItsPlayersDisagree) {
    auto base1 = addBase("B1");
    auto base2 = addBase("B2");
    preview(group);
    EXPECT_EQ(controller.toggleState(*base1), true);
    slide->selectBaseLayer(*base2, screen(2)->identifier());
    EXPECT_EQ(controller.toggleState(*base1), std::nullopt);
    EXPECT_EQ(controller.toggleState(*base2), std::nullopt);
}

// Each case starts from three fresh overlays and deletes some in one step. The rows stay in step
// with the model, and the selection moves to the successor, to the new last layer, or to nothing
// when all are gone. After the undo, the overlays are removed so the next case starts empty.
TEST_F(LayerListTest, DeletingSelectsTheLayerThatTakesThePlace) {
    struct Case {
        std::vector<std::string> deleted;
        std::optional<std::string> selected;
    };
    const Case cases[] = {
        {{"O2"}, "O3"}, // a middle layer: its successor
        {{"O3"}, "O2"}, // the last one: the new last one
        {{"O1", "O2", "O3"}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const char* name : {"O1", "O2", "O3"})
            addOverlay(name);
        preview(group);
        Layers actedOn;
        for (const auto& name : c.deleted)
            actedOn.push_back(composition()->overlayLayers().at(name));
        controller.deleteLayers(actedOn);
        EXPECT_EQ(names(LayerSection::overlay).size(), 3 - c.deleted.size());
        EXPECT_TRUE(model.isInStep());
        EXPECT_EQ(identifiers(compositor->selectedLayers()),
                  c.selected ? std::vector<std::string>{*c.selected} : std::vector<std::string>{});
        undo().undo(); // one step brings them all back
        EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "O2", "O3"}));
        while (!composition()->overlayLayers().empty())
            composition()->removeOverlayLayer(0, nullptr);
    }
}

// When base and overlay layers are deleted together, both sections update. B1's follow-up (B2)
// wins, because B1 is acted on first and O1 would leave nothing.
TEST_F(LayerListTest, DeletingBaseLayersUpdatesTheirRows) {
    addBase("B1");
    addBase("B2");
    addOverlay("O1");
    preview(screen(0));
    controller.deleteLayers({slide->baseLayer("B1"), composition()->overlayLayers().at("O1")});
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"B2"}));
    EXPECT_TRUE(names(LayerSection::overlay).empty());
    // The follow-up of the first acted-on layer wins.
    EXPECT_EQ(identifiers(compositor->selectedLayers()), (std::vector<std::string>{"B2"}));
}

// The reload policy both lists share: rows a row-by-row edit left matching the model are not
// reset, and rows it left out of step are reloaded once, 200 ms after the edit ended.
TEST_F(LayerListTest, ARowByRowEditResetsNoMatchingRowsAndReloadsStrayOnesLater) {
    // deleteLayers edits the rows one by one, so no reset happens even after the reload delay has
    // passed.
    auto first = addOverlay("O1");
    addOverlay("O2");
    preview(group);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    controller.deleteLayers({first});
    passReloadDelay();
    EXPECT_EQ(resets.count(), 0) << "a reset would lose the scroll position and the current row";
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O2"}));

    // This edit inserts no row, so the model is out of step. The reset waits: none at 0.15 s, and
    // exactly one once 0.15 + 0.05 = 0.2 s have passed.
    controller.editRowByRow([&] { addOverlay("O3"); }); // no row is inserted for it
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O2"}));
    mainThread.clock.advance(Seconds(0.15));
    EXPECT_EQ(resets.count(), 0);
    mainThread.clock.advance(Seconds(0.05));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O2", "O3"}));
}

// With the two players added here, five are read. For each seed, the first three players get three
// different base layers and the last two get two different ones, so no layer repeats before all
// three are used.
TEST_F(LayerListTest, ShuffleUsesEveryBaseLayerOnceBeforeAnyTwice) {
    for (int player = 0; player < 2; ++player)
        document->scene()->insertPlayer(PlayerData{}, group, false, nullptr);
    for (const char* name : {"B1", "B2", "B3"})
        addBase(name);
    preview(screen(0));
    for (const std::uint32_t seed : testSeeds(0, 19)) {
        std::mt19937 random(seed);
        controller.shuffleBaseSelection(random);
        std::set<std::string> firstThree, lastTwo;
        for (std::size_t player = 0; player < 5; ++player)
            (player < 3 ? firstThree : lastTwo)
                .insert(slide->baseLayerForPlayer(screen(player)->identifier())->name());
        EXPECT_EQ(firstThree.size(), 3u) << seed;
        EXPECT_EQ(lastTwo.size(), 2u) << seed;
    }
}

// With nothing selected, a new layer goes to index 0 of either section. A selected row puts its
// own section's new layer right after it (O1 at 0 gives overlay 1, B2 at 1 gives base 2). A
// selection in the other section sends base layers to the start and overlays to the end (overlay
// 2, after both overlays).
TEST_F(LayerListTest, NewLayersGoAfterTheSelectedRow) {
    auto o1 = addOverlay("O1");
    addOverlay("O2");
    addBase("B1");
    auto b2 = addBase("B2");
    addBase("B3");
    preview(screen(0));
    struct Case {
        std::shared_ptr<Layer> selected;
        LayerSection section;
        std::size_t index;
    };
    const Case cases[] = {
        {nullptr, LayerSection::overlay, 0}, {nullptr, LayerSection::base, 0}, {o1, LayerSection::overlay, 1},
        {o1, LayerSection::base, 0},         {b2, LayerSection::overlay, 2},   {b2, LayerSection::base, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller.insertionPoint(c.section, c.selected), (LayerPlace{c.section, c.index}))
            << (c.selected ? c.selected->name() : "none") << " " << int(c.section);
}

// The blank layer takes index 0, gets a seven-character identifier and fills the space, and is
// visible on the current slide only. It becomes the selection and triggers one loading update.
// canUndo being false after the undo shows the add was the only undo step.
TEST_F(LayerListTest, AddBlankMakesTheFirstOverlayVisibleOnTheCurrentSlideInOneNamedStep) {
    addOverlay("O1");
    preview(screen(0));
    auto blank = controller.addLayer(LayerListController::blankLayerState(),
                                     controller.insertionPoint(LayerSection::overlay, nullptr));
    ASSERT_TRUE(blank);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"Blank", "O1"}));
    EXPECT_EQ(blank->identifier().size(), 7u);
    EXPECT_EQ(blank->kind(), LayerKind::blank);
    EXPECT_EQ(blank->state().layout, LayerLayout::fillSpace);
    EXPECT_EQ(blank->state().visibleOn, (IdentifierMap<bool>{{slide->identifier(), true}}));
    EXPECT_EQ(compositor->selectedLayers(), (Layers{blank}));
    EXPECT_EQ(compositor->loadingUpdates, 1);
    EXPECT_EQ(undo().undoActionName(), "Add Layer");
    undo().undo();
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1"}));
    EXPECT_FALSE(undo().canUndo());
}

// Inserted at base index 1, the capture layer becomes the base layer of the previewed screen(1)
// only.
TEST_F(LayerListTest, ANewBaseLayerShowsOnThePreviewedPlayerOnly) {
    auto b1 = addBase("B1");
    preview(screen(1));
    auto camera = controller.addLayer(LayerListController::captureLayerState(), {LayerSection::base, 1});
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->state().media, "F");
    EXPECT_EQ(slide->baseLayerForPlayer(screen(1)->identifier()), camera);
    EXPECT_EQ(slide->baseLayerForPlayer(screen(0)->identifier()), b1);

    // With no slide, a base layer cannot be added, while an overlay is added with no visibility
    // entry at all.
    compositor->goTo(nullptr); // no slide: a base layer has nowhere to go
    EXPECT_FALSE(controller.addLayer(LayerListController::blankLayerState(), {LayerSection::base, 0}));
    auto overlay = controller.addLayer(LayerListController::blankLayerState(), {LayerSection::overlay, 0});
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->state().visibleOn); // visible on no slide
}

TEST_F(LayerListTest, FilesBecomeLayersInOneStepAndTheirMediaIsSaved) {
    addOverlay("O1");
    preview(screen(0));
    const std::vector<std::filesystem::path> files{desktopPicture("Red.png"), desktopPicture("Green.jpg"),
                                                   makeFile("Clip.mov")};
    // Place 1 puts the imported layers after O1. settled waits for the import's end when the
    // immediate result is still pending. Names come from the file stems and kinds from the
    // extensions.
    auto result = settled(controller, controller.importFiles(files, {LayerSection::overlay, 1}));
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.added.size(), 3u);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "Red", "Green", "Clip"}));
    EXPECT_EQ(result.added[0]->kind(), LayerKind::imageFile);
    EXPECT_EQ(result.added[2]->kind(), LayerKind::videoFile);
    EXPECT_EQ(compositor->selectedLayers(), (Layers{result.added.back()}));
    EXPECT_EQ(undo().undoActionName(), "Add Layer");

    // Saving the document as a package writes each imported layer's media under "Media", under the
    // name the layer holds.
    const auto package = root.path() / "Show.tandrel";
    document->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    for (const auto& layer : result.added)
        EXPECT_TRUE(std::filesystem::exists(package / "Media" / *layer->media())) << *layer->media();

    undo().undo(); // the whole import is one step
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1"}));
}

// The error is read from the immediate result, without settled. It names the missing file, and
// neither the files before nor the files after it become layers, with no undo step left behind.
TEST_F(LayerListTest, AFailingFileStopsTheWholeImport) {
    preview(screen(0));
    const std::vector<std::filesystem::path> files{desktopPicture("One.png"), root.path() / "missing.png",
                                                   desktopPicture("Three.png")};
    auto result = controller.importFiles(files, {LayerSection::overlay, 0});
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("missing.png"), std::string::npos) << *result.error;
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(composition()->overlayLayers().empty());
    EXPECT_FALSE(undo().canUndo());

    compositor->goTo(nullptr); // base files without a slide: nothing copied, nothing added
    EXPECT_TRUE(controller.importFiles({desktopPicture("Four.png")}, {LayerSection::base, 0}).added.empty());
}

// A URL choice becomes a looping, space-filling stream layer. It is named after the URL's last
// path component without its extension, keeps the full URL as its media, and becomes screen(0)'s
// base layer and the selection, in one step.
TEST_F(LayerListTest, AChosenSourceBecomesOneLayerAndAChosenFileIsCopiedIntoTheStore) {
    preview(screen(0));
    const std::string url = "http://127.0.0.1:8080/live/stream.m3u8";
    auto streamed = controller.addChosenSource(MediaChoice::urlRecord(QUrl(QString::fromStdString(url))),
                                               controller.insertionPoint(LayerSection::base, nullptr));
    ASSERT_EQ(streamed.added.size(), 1u);
    auto stream = streamed.added.front();
    EXPECT_EQ(stream->name(), "stream");
    EXPECT_EQ(stream->kind(), LayerKind::videoStream);
    EXPECT_EQ(stream->state().media, url);
    EXPECT_EQ(stream->state().layout, LayerLayout::fillSpace);
    EXPECT_EQ(stream->state().end, LayerEnding::loop);
    EXPECT_EQ(slide->baseLayerForPlayer(screen(0)->identifier()), stream);
    EXPECT_EQ(compositor->selectedLayers(), (Layers{stream}));
    EXPECT_EQ(undo().undoActionName(), "Add Layer");
    nextTurn();

    // A file names the store's copy, not the path it was chosen at.
    const auto file = makeFile("Clip.mov");
    auto copied = settled(
        controller, controller.addChosenSource(MediaChoice::fileRecord(QString::fromStdString(file.string())),
                                               {LayerSection::overlay, 0}));
    ASSERT_EQ(copied.added.size(), 1u);
    auto clip = copied.added.front();
    EXPECT_EQ(clip->name(), "Clip");
    EXPECT_EQ(clip->kind(), LayerKind::videoFile);
    ASSERT_TRUE(clip->state().media);
    EXPECT_EQ(clip->state().media->find("file:"), std::string::npos) << *clip->state().media;
    auto stored = controller.mediaContainer()->url(MediaName{*clip->state().media});
    EXPECT_TRUE(stored && std::filesystem::exists(*stored) && *stored != file);
    nextTurn();
    // The turn before this undo keeps the stream's add separate, so the undo removes only the clip
    // layer.
    undo().undo();
    EXPECT_TRUE(names(LayerSection::overlay).empty()) << "the file's layer is one undo step";
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"stream"}));

    // A missing file returns an error naming it and adds no layer.
    auto missing = controller.addChosenSource(
        MediaChoice::fileRecord(QString::fromStdString((root.path() / "missing.mov").string())),
        {LayerSection::overlay, 0});
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->find("missing.mov"), std::string::npos) << *missing.error;
    EXPECT_TRUE(missing.added.empty());
    EXPECT_TRUE(names(LayerSection::overlay).empty());

    compositor->goTo(nullptr); // no slide: a base layer has nowhere to go, and nothing is copied
    EXPECT_TRUE(controller
                    .addChosenSource(MediaChoice::fileRecord(QString::fromStdString(file.string())),
                                     {LayerSection::base, 0})
                    .added.empty());
}

// Extensions are matched without regard to case (MOV, WEBP, ICO, PGM). m3u8 gives a stream, and
// any picture type gives an image. An unknown extension, no extension, or a text file all fall
// back to a video file.
TEST(MediaFileKind, ExtensionsThenTheMimeDatabaseDecide) {
    struct Case {
        const char* name;
        LayerKind kind;
    };
    const Case cases[] = {
        {"clip~K.MOV", LayerKind::videoFile},
        {"still.png", LayerKind::imageFile},
        {"show.m3u8", LayerKind::videoStream},
        {"odd.xyz123", LayerKind::videoFile},
        {"noextension", LayerKind::videoFile},
        {"vector.svg", LayerKind::imageFile},
        {"film.ogv", LayerKind::videoFile},
        {"notes.txt", LayerKind::videoFile},
        {"scan.WEBP", LayerKind::imageFile},
        {"print.tif", LayerKind::imageFile},
        {"phone.heic", LayerKind::imageFile},
        // Any kind of picture is an image layer, which decodes or fails as a picture.
        {"render.exr", LayerKind::imageFile},
        {"photo.avif", LayerKind::imageFile},
        {"icon.ICO", LayerKind::imageFile},
        {"old.tga", LayerKind::imageFile},
        {"scan.jp2", LayerKind::imageFile},
        {"frame.ppm", LayerKind::imageFile},
        {"layers.psd", LayerKind::imageFile},
        {"sketch.xcf", LayerKind::imageFile},
        {"grey.PGM", LayerKind::imageFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layerKindForMediaName(c.name), c.kind) << c.name;
}

} // namespace
} // namespace tandrel::test
