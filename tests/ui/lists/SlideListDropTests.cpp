// Drops and the pasteboard form of the slide list: rows dragged within the list move to the gap
// (refused where they would stay), slides from another document arrive under new identifiers with
// their media (or are left out with the reason), cue marks bring their cue along, slides and cue
// marks dropped together keep the order they were dragged in, desktop movies
// and pictures become slides in order, and the records round-trip.
#include "SlideListFixture.h"

#include "document/DocumentTypes.h"
#include "document/ScriptedFormatInteraction.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "model/Layer.h"
#include "ui/lists/PasteboardRecords.h"
#include "ui/lists/SlideListDrops.h"
#include "ui/lists/SlidePasteboardData.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace tandrel::test {
namespace {

class SlideDropTest : public SlideListTest {
protected:
    SlideDropTest() { first = item(composition()->items().begin()->first); }

    // A slide of another document whose base layer shows a picture of that document's media.
    std::shared_ptr<Slide> foreignSlide(SceneDocument& other, const std::string& identifier,
                                        const std::string& picture) {
        auto composition = other.scene()->groups().front()->composition();
        auto slide = composition->insertSlide(identifier, SlideState{.name = identifier}, 0, nullptr);
        const auto media = other.mediaContainer()->importFile(desktopPicture(picture));
        slide->insertBaseLayer(
            "L", LayerState{.name = picture, .kind = LayerKind::imageFile, .media = media.rawValue}, 0,
            nullptr);
        return slide;
    }

    SlideListDrops drops{controller, model};
    std::shared_ptr<Item> first;
};

TEST_F(SlideDropTest, DropsLandAfterTheRowOrAtTheGapOrAtTheEnd) {
    EXPECT_EQ(drops.target({}, -1), 3u);
    EXPECT_EQ(drops.target({}, 1), 1u);
    EXPECT_EQ(drops.target({}, 9), 3u);
    EXPECT_EQ(drops.target(model.indexOf(*item("S2")), -1), 2u);
}

TEST_F(SlideDropTest, RowsMoveToTheGapAndARunDroppedOnItselfIsRefused) {
    auto one = slideListMimeData({first});
    EXPECT_EQ(drops.operation(*one, {}, 1, DragSource::thisList, {}), DropOperation::none);
    EXPECT_EQ(drops.operation(*one, {}, 0, DragSource::thisList, {}), DropOperation::none);
    EXPECT_TRUE(drops.drop(*one, {}, 3, DragSource::thisList, {}).changed);
    EXPECT_EQ(itemNames(), (Names{"Two", "Three", "One"}));
    EXPECT_EQ(rowNames(), itemNames());
    EXPECT_EQ(undo().undoActionName(), "Move Slide");

    nextTurn();
    // Two apart rows may go anywhere, and keep their order at the gap.
    auto apart = slideListMimeData({item("S2"), first});
    ASSERT_EQ(drops.operation(*apart, {}, 2, DragSource::thisList, {}), DropOperation::move);
    drops.drop(*apart, {}, 2, DragSource::thisList, {});
    EXPECT_EQ(itemNames(), (Names{"Three", "Two", "One"}));
    EXPECT_TRUE(model.isInStep());
    nextTurn();
    undo().undo();
    undo().undo();
    EXPECT_EQ(itemNames(), (Names{"One", "Two", "Three"}));
}

TEST_F(SlideDropTest, ASlideFromAnotherDocumentArrivesWithItsMediaUnderANewIdentifier) {
    auto other = SceneDocument::make();
    // The same identifier as a slide of this document: the namesake must stay as it is.
    auto data = slideListMimeData({foreignSlide(*other, "S2", "Logo.png")});
    EXPECT_EQ(drops.operation(*data, {}, 1, DragSource::otherDocument, {}), DropOperation::copy);
    ASSERT_TRUE(
        settledDrop<SlideImportResult>(controller, drops.drop(*data, {}, 1, DragSource::otherDocument, {}))
            .changed);
    EXPECT_EQ(itemNames(), (Names{"One", "S2", "Two", "Three"}));
    auto arrived = composition()->slides().at(1);
    EXPECT_NE(arrived->identifier(), "S2");
    EXPECT_EQ(item("S2")->name(), "Two");
    auto base = arrived->baseLayerForPlayer(std::nullopt);
    ASSERT_TRUE(base && base->state().media);
    auto here = document->mediaContainer()->url(MediaName{*base->state().media});
    ASSERT_TRUE(here);
    EXPECT_TRUE(std::filesystem::exists(*here));
    EXPECT_EQ(undo().undoActionName(), "Add Slide");

    // Media this document cannot have: that slide stays out, and the drop says why.
    auto gone = foreignSlide(*other, "Gone", "Gone.png");
    auto lostData = slideListMimeData({gone});
    std::filesystem::remove(*other->mediaContainer()->url(MediaName{*gone->baseLayer("L")->state().media}));
    auto lost = settledDrop<SlideImportResult>(controller,
                                               drops.drop(*lostData, {}, 0, DragSource::otherDocument, {}));
    EXPECT_FALSE(lost.changed);
    ASSERT_TRUE(lost.error);
    EXPECT_NE(lost.error->find("Gone"), std::string::npos);
    EXPECT_EQ(composition()->items().size(), 4u);
}

// The media of a package reopened from disk are its staged copies, in the application's staging area, whose
// folder name has a space (as the controller's "Scene Tandrel" has): its slides arrive in another document
// with their media as a never-saved document's do.
TEST_F(SlideDropTest, ASlideOfAReopenedPackageArrivesWithItsMedia) {
    setStagingArea(root.path() / "Scene Tandrel");
    auto saved = SceneDocument::make();
    foreignSlide(*saved, "Red", "Red.png");
    std::filesystem::create_directories(root.path() / "My Shows");
    const auto package = root.path() / "My Shows" / "Show1.tandrelscene";
    saved->save(package, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
    saved->close();
    // Touched since (copied elsewhere, say), the package's file no longer has the key it is named by.
    for (const auto& file : std::filesystem::directory_iterator(package / "Media"))
        std::filesystem::last_write_time(file.path(), file.last_write_time() + std::chrono::hours(1));

    auto reopened = SceneDocument::make();
    reopened->open(package, std::make_shared<ScriptedFormatInteraction>());
    auto slide = reopened->scene()->groups().front()->composition()->slides().front();
    ASSERT_EQ(slide->name(), "Red");
    auto data = slideListMimeData({slide});
    auto dropped =
        settledDrop<SlideImportResult>(controller, drops.drop(*data, {}, 0, DragSource::otherDocument, {}));
    ASSERT_TRUE(dropped.changed) << dropped.error.value_or("");
    auto base = composition()->slides().front()->baseLayerForPlayer(std::nullopt);
    ASSERT_TRUE(base && base->state().media);
    auto here = document->mediaContainer()->url(MediaName{*base->state().media});
    ASSERT_TRUE(here);
    EXPECT_TRUE(std::filesystem::is_regular_file(*here));
    // Copied in, the media name takes this document's key in place of the package's: one key, however
    // often it is pasted on.
    const std::string& media = *base->state().media;
    EXPECT_TRUE(media.starts_with("Red~") && std::count(media.begin(), media.end(), '~') == 1) << media;
}

TEST_F(SlideDropTest, ACueMarkBringsItsCueOrUsesThisScenesCueOfThatIdentifier) {
    auto other = SceneDocument::make();
    auto otherComposition = other->scene()->groups().front()->composition();
    other->scene()->insertCue("CX", "Intro", 0, true, nullptr);
    auto mark = otherComposition->insertCueMark("CX", CueMarkState{.name = "Intro"}, 0, nullptr);
    auto data = slideListMimeData({mark});
    ASSERT_TRUE(drops.drop(*data, {}, 1, DragSource::otherDocument, {}).changed);
    EXPECT_EQ(itemNames(), (Names{"One", "Intro", "Two", "Three"}));
    auto cue = document->scene()->cue("CX");
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->name(), "Intro");
    // Marked already: a second drop adds nothing.
    EXPECT_FALSE(drops.drop(*data, {}, 3, DragSource::otherDocument, {}).changed);
    nextTurn();
    undo().undo();
    EXPECT_EQ(document->scene()->cue("CX"), nullptr) << "one undo removes the mark and the cue it made";
}

TEST_F(SlideDropTest, SlidesAndCueMarksFromAnotherDocumentLandInTheOrderDragged) {
    auto other = SceneDocument::make();
    auto otherComposition = other->scene()->groups().front()->composition();
    other->scene()->insertCue("CI", "Intro", 0, true, nullptr);
    other->scene()->insertCue("CF", "Finale", 1, true, nullptr);
    auto intro = otherComposition->insertCueMark("CI", CueMarkState{.name = "Intro"}, 0, nullptr);
    auto a = otherComposition->insertSlide("A", SlideState{.name = "A"}, 1, nullptr);
    auto finale = otherComposition->insertCueMark("CF", CueMarkState{.name = "Finale"}, 2, nullptr);
    auto b = otherComposition->insertSlide("B", SlideState{.name = "B"}, 3, nullptr);
    auto data = slideListMimeData({intro, a, finale, b});
    ASSERT_TRUE(drops.drop(*data, {}, 1, DragSource::otherDocument, {}).changed);
    EXPECT_EQ(itemNames(), (Names{"One", "Intro", "A", "Finale", "B", "Two", "Three"}));
    EXPECT_TRUE(model.isInStep());
}

TEST_F(SlideDropTest, DesktopMoviesAndPicturesBecomeSlidesInOrderAndOtherFilesAreRefused) {
    auto files = filesData({desktopPicture("Red.png"), desktopPicture("Blue.png")});
    EXPECT_EQ(drops.operation(*files, {}, 1, DragSource::outside, {}), DropOperation::copy);
    EXPECT_TRUE(drops.drop(*files, {}, 1, DragSource::outside, {}).changed);
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return itemNames().size() == 5; }))
        << "the stills were not added";
    EXPECT_EQ(itemNames(), (Names{"One", "Red", "Blue", "Two", "Three"}));

    const auto text = root.path() / "desktop" / "notes.txt";
    std::ofstream(text) << "not a picture";
    EXPECT_EQ(drops.operation(*filesData({text}), {}, 0, DragSource::outside, {}), DropOperation::none);
    EXPECT_EQ(drops.operation(*filesData({root.path() / "desktop"}), {}, 0, DragSource::outside, {}),
              DropOperation::none);
}

TEST_F(SlideDropTest, RecordsRoundTripAndABrokenOneIsSkipped) {
    auto other = SceneDocument::make();
    auto slide = foreignSlide(*other, "P", "Poster.png");
    auto data = slideListMimeData({slide, first});
    auto records = SlideListRecords::read(*data, DragSource::otherDocument);
    ASSERT_EQ(records.slides.size(), 2u);
    EXPECT_EQ(records.slides[0], SlidePasteboardData::of(*slide));
    EXPECT_EQ(records.slides[0].data, slide->state());
    ASSERT_EQ(records.slides[0].mediaURLs.size(), 1u);
    EXPECT_TRUE(records.slides[1].mediaURLs.empty()) << "a blank slide has no media";
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_TRUE(data->urls().front().isLocalFile());
    EXPECT_TRUE(data->text().contains("One"));
    EXPECT_TRUE(SlideListRecords::read(*data, DragSource::outside).empty()) << "another program's are text";

    // A record without "mediaURLs" is left out; the next one still arrives.
    PasteboardWriter writer;
    writer.add(slidePasteboardType(), CueData{.identifier = "X", .name = "not a slide"}, std::nullopt);
    writer.add(slidePasteboardType(), SlidePasteboardData{.id = "Y"}, std::nullopt);
    auto mixed = SlideListRecords::read(*writer.mimeData(), DragSource::otherDocument);
    ASSERT_EQ(mixed.slides.size(), 1u);
    EXPECT_EQ(mixed.slides[0].id, "Y");
}

} // namespace
} // namespace tandrel::test
