// Drops on the layer list: layers dragged within the list move (and the index lowers past the
// moved row), a copy drag duplicates under new identifiers, a layer from another document arrives
// under a new identifier with its media copied into this package (and is left out, with the
// reason, when its media cannot be had), stream URLs stay URLs, records from another program or
// with unsafe media names are not read, and desktop files become layers.
#include "LayerListFixture.h"

#include "media/MediaContainer.h"
#include "ui/lists/LayerListDrops.h"
#include "ui/lists/LayerPasteboardData.h"
#include "ui/lists/PasteboardRecords.h"

#include <QMimeData>
#include <QUrl>

#include <fstream>

namespace tandrel::test {
namespace {

// Fixture for every drop test: three overlay layers O1, O2 and O3 in that order, base layer B1 on
// the first slide, and the list bound to a compositor previewing the first screen. The expected
// name lists in each test start from this order.
class LayerDropTest : public LayerListTest {
protected:
    LayerDropTest() {
        for (const char* name : {"O1", "O2", "O3"})
            addOverlay(name);
        addBase("B1");
        preview(screen(0));
    }
    // Reads the overlay map in its order, so index 0 is the top row. The index must be below the
    // number of overlays.
    std::shared_ptr<Layer> overlayAt(std::size_t index) const {
        return composition()->overlayLayers().nth(index)->second;
    }
    // Drops into a section through its header index and a row inside that section. Row -1 means a
    // drop onto the header itself, which the retargeting cases resolve to index 0. The result is
    // passed through settledDrop, and tests read `changed` and `error` from what comes back.
    ListDropResult dropOn(const QMimeData& data, LayerSection section, int row, DragSource source,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return settledDrop<LayerImportResult>(
            controller, drops.drop(data, model.sectionIndex(section), row, source, modifiers));
    }

    // Built on the base fixture's controller and model, which are constructed before this derived
    // member. A drop therefore changes the rows that names() reads.
    LayerListDrops drops{controller, model};
};

// Maps the (parent, row) pairs a view reports for a drop to a section and an index. Following Qt's
// convention, row -1 means the drop landed on the parent item itself rather than between its
// children.
TEST_F(LayerDropTest, DropsAreRetargetedToASectionAndAnIndex) {
    const QModelIndex overlayHeader = model.sectionIndex(LayerSection::overlay);
    const QModelIndex firstBase = model.indexOf(*slide->baseLayer("B1"));
    struct Case {
        QModelIndex parent;
        int row;
        LayerPlace place;
    };
    const Case cases[] = {
        {{}, 0, {LayerSection::overlay, 0}},
        {{}, 2, {LayerSection::base, 0}},
        {overlayHeader, -1, {LayerSection::overlay, 0}},
        {overlayHeader, 2, {LayerSection::overlay, 2}},
        {model.indexOf(*overlayAt(1)), -1, {LayerSection::overlay, 1}}, // on a layer: before it
        {firstBase, -1, {LayerSection::base, 0}},
        {{}, -1, {LayerSection::base, 0}}, // on the empty area
    };
    for (const Case& c : cases) {
        const LayerPlace place = drops.target(c.parent, c.row);
        // parent.row() prints -1 for an invalid parent, so the message tells a top-level case from
        // a drop on a header or a layer.
        EXPECT_EQ(place, c.place) << c.parent.row() << "/" << c.row;
    }
}

// Row 3 is counted with the dragged O1 still at row 0. Removing O1 lowers the target by one, to 2,
// so O1 ends last at index 2 with its identifier unchanged. It moves in a single pass rather than
// a remove followed by an add.
TEST_F(LayerDropTest, MovingTheFirstPastTheThirdPutsItSecondToLastInOneStep) {
    const std::string moved = overlayAt(0)->identifier();
    auto data = layerMimeData({overlayAt(0)});
    EXPECT_EQ(drops.operation(*data, model.sectionIndex(LayerSection::overlay), 3, DragSource::thisList, {}),
              DropOperation::move);
    EXPECT_TRUE(dropOn(*data, LayerSection::overlay, 3, DragSource::thisList).changed);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O2", "O3", "O1"}));
    EXPECT_EQ(overlayAt(2)->identifier(), moved);
    // The move counts as one step, so the single undo below restores O1, O2, O3 at once.
    EXPECT_TRUE(model.isInStep());
    EXPECT_EQ(undo().undoActionName(), "Move Layer");
    undo().undo();
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "O2", "O3"}));
}

// A drop on the base header with row -1 goes to base index 0. The layer changes section but keeps
// its identifier, and one undo returns it to its overlay place.
TEST_F(LayerDropTest, AnOverlayDroppedOnTheBaseHeaderBecomesTheFirstBaseLayer) {
    const std::string identifier = overlayAt(1)->identifier();
    dropOn(*layerMimeData({overlayAt(1)}), LayerSection::base, -1, DragSource::thisList);
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"O2", "B1"}));
    EXPECT_EQ(slide->baseLayers().begin()->first, identifier);
    undo().undo();
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "O2", "O3"}));
    EXPECT_EQ(names(LayerSection::base), (std::vector<std::string>{"B1"}));
}

// Within the same list, Alt turns a move into a copy. The two copies are appended at row 3 in drag
// order, and the originals stay in place.
TEST_F(LayerDropTest, ACopyDragDuplicatesUnderNewIdentifiers) {
    auto data = layerMimeData({overlayAt(0), overlayAt(1)});
    EXPECT_EQ(drops.operation(*data, model.sectionIndex(LayerSection::overlay), 3, DragSource::thisList,
                              Qt::AltModifier),
              DropOperation::copy);
    dropOn(*data, LayerSection::overlay, 3, DragSource::thisList, Qt::AltModifier);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "O2", "O3", "O1", "O2"}));
    // The overlay map is keyed by identifier, so a reused identifier would collapse two rows into
    // one entry. Five distinct keys shows both copies got new identifiers.
    std::set<std::string> identifiers;
    for (const auto& [identifier, layer] : composition()->overlayLayers())
        identifiers.insert(identifier);
    EXPECT_EQ(identifiers.size(), 5u);
    EXPECT_EQ(undo().undoActionName(), "Add Layer");
}

// The layer from the other document deliberately reuses O1's identifier. A drop from another
// document is offered as a copy, lands at row 1 between O1 and O2 under a fresh identifier, and
// its media file is copied into this document's container, where it must exist on disk.
TEST_F(LayerDropTest, ALayerFromAnotherDocumentArrivesWithItsMediaUnderANewIdentifier) {
    auto other = SceneDocument::make();
    auto otherComposition = other->scene()->groups().front()->composition();
    const auto media = other->mediaContainer()->importFile(desktopPicture("Logo.png"));
    // The same identifier as a layer of this document: the namesake must stay where it is.
    const std::string namesake = overlayAt(0)->identifier();
    otherComposition->insertOverlayLayer(
        namesake, LayerState{.name = "Logo", .kind = LayerKind::imageFile, .media = media.rawValue}, 0,
        nullptr);
    auto data = layerMimeData({otherComposition->overlayLayers().at(namesake)});

    EXPECT_EQ(
        drops.operation(*data, model.sectionIndex(LayerSection::overlay), 1, DragSource::otherDocument, {}),
        DropOperation::copy);
    ASSERT_TRUE(dropOn(*data, LayerSection::overlay, 1, DragSource::otherDocument).changed);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"O1", "Logo", "O2", "O3"}));
    auto arrived = overlayAt(1);
    EXPECT_NE(arrived->identifier(), namesake);
    EXPECT_EQ(overlayAt(0)->identifier(), namesake);
    ASSERT_TRUE(arrived->media());
    auto here = document->mediaContainer()->url(MediaName{*arrived->media()});
    ASSERT_TRUE(here);
    EXPECT_TRUE(std::filesystem::exists(*here));
    EXPECT_EQ(undo().undoActionName(), "Add Layer");

    // Media this document cannot have: that layer stays out, and the drop says why.
    const auto gone = other->mediaContainer()->importFile(desktopPicture("Gone.png"));
    otherComposition->insertOverlayLayer(
        "G", LayerState{.name = "Gone", .kind = LayerKind::imageFile, .media = gone.rawValue}, 0, nullptr);
    auto lostData = layerMimeData({otherComposition->overlayLayers().at("G")});
    // The file is removed only after the record is written, so the record still names media that
    // can no longer be copied.
    std::filesystem::remove(*other->mediaContainer()->url(gone));
    auto lost = dropOn(*lostData, LayerSection::overlay, 0, DragSource::otherDocument);
    EXPECT_FALSE(lost.changed);
    ASSERT_TRUE(lost.error);
    EXPECT_NE(lost.error->find("Gone"), std::string::npos);
    // Four overlays are O1, Logo, O2 and O3, which shows the failed drop added nothing.
    EXPECT_EQ(composition()->overlayLayers().size(), 4u);
}

// Records are written directly with PasteboardWriter. The first is a stream whose media is a URL.
// The second is an image whose media name climbs out of its folder with "..".
TEST_F(LayerDropTest, StreamsStayURLsAndUnsafeOrForeignRecordsAreNotRead) {
    const LayerPasteboardData stream{
        .id = "S",
        .data = LayerState{.name = "Live", .kind = LayerKind::videoStream, .media = "file:///etc/passwd"},
        .mediaURL = "file:///etc/passwd"};
    const LayerPasteboardData escaping{
        .id = "E",
        .data = LayerState{.name = "Escape", .kind = LayerKind::imageFile, .media = "../../secret.png"}};
    PasteboardWriter writer;
    writer.add(layerPasteboardType(), stream, stream.data.name);
    writer.add(layerPasteboardType(), escaping, escaping.data.name);
    auto data = writer.mimeData();

    // A drag from outside the program yields no layer records at all, even under the layer
    // pasteboard type. From another document, only the stream record is read back.
    EXPECT_TRUE(LayerListDrops::records(*data, DragSource::outside).empty());
    ASSERT_EQ(LayerListDrops::records(*data, DragSource::otherDocument).size(), 1u);
    dropOn(*data, LayerSection::overlay, 0, DragSource::otherDocument);
    EXPECT_EQ(names(LayerSection::overlay), (std::vector<std::string>{"Live", "O1", "O2", "O3"}));
    EXPECT_EQ(overlayAt(0)->state().media, "file:///etc/passwd"); // kept as the stream's text
    // No media name is staged, so the stream's media was kept as text and not copied as a file.
    EXPECT_TRUE(document->mediaContainer()->stagedMediaNames().empty());
}

// Pictures dropped from outside are offered as a copy and inserted at row 1 in the order they were
// given. The drop reports a change before the layers exist, so the test waits on the main queue
// until there are six rows.
TEST_F(LayerDropTest, DesktopFilesBecomeLayersAndOtherFilesAreRefused) {
    auto images =
        filesData({desktopPicture("Red.png"), desktopPicture("Green.png"), desktopPicture("Blue.png")});
    EXPECT_EQ(drops.operation(*images, model.sectionIndex(LayerSection::overlay), 1, DragSource::outside, {}),
              DropOperation::copy);
    EXPECT_TRUE(dropOn(*images, LayerSection::overlay, 1, DragSource::outside).changed);
    EXPECT_TRUE(eventually(mainThread.queue, [&] { return names(LayerSection::overlay).size() == 6; }))
        << "the stills were not added";
    EXPECT_EQ(names(LayerSection::overlay),
              (std::vector<std::string>{"O1", "Red", "Green", "Blue", "O2", "O3"}));
    EXPECT_EQ(undo().undoActionName(), "Add Layer");

    // A text file is refused: the operation is none, so no layer would be made from it. The same
    // `images` data is then asked again with no slide shown, and an empty parent with row 3 falls
    // to the base section, which has nowhere to go.
    const auto text = root.path() / "desktop" / "notes.txt";
    std::ofstream(text) << "not a picture";
    auto notes = filesData({text});
    EXPECT_EQ(drops.operation(*notes, model.sectionIndex(LayerSection::overlay), 0, DragSource::outside, {}),
              DropOperation::none);
    compositor->goTo(nullptr); // no slide: nowhere for base layers
    EXPECT_EQ(drops.operation(*images, {}, 3, DragSource::outside, {}), DropOperation::none);
}

} // namespace
} // namespace tandrel::test
