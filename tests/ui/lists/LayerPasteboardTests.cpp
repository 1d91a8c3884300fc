// A dragged layer on the pasteboard: its record round-trips, its name travels as text and its media
// as a URL (a file URL only for files), and a record's media is found in the first folder that
// holds it; streams and records without media are never looked up.
#include "LayerListFixture.h"

#include "media/MediaContainer.h"
#include "ui/lists/LayerListDrops.h"
#include "ui/lists/LayerPasteboardData.h"

#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <iterator>

namespace tandrel::test {
namespace {

TEST_F(LayerListTest, LayersTravelAsRecordsTextAndURLs) {
    const auto media = document->mediaContainer()->importFile(makeFile("Logo.png"));
    auto file =
        addOverlay("F", LayerState{.name = "Logo", .kind = LayerKind::imageFile, .media = media.rawValue});
    auto stream = addOverlay(
        "S",
        LayerState{.name = "Live", .kind = LayerKind::videoStream, .media = "http://example.org/live.m3u8"});
    composition()->insertOverlayLayer("B", LayerState{.kind = LayerKind::blank}, 0, nullptr);
    auto blank = composition()->overlayLayers().at("B");

    auto data = layerMimeData({file, stream, blank});
    EXPECT_EQ(data->text(), "Logo\nLive");
    ASSERT_EQ(data->urls().size(), 2);
    EXPECT_TRUE(data->urls()[0].isLocalFile());
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), document->mediaContainer()->url(media)->string());
    EXPECT_EQ(data->urls()[1], QUrl("http://example.org/live.m3u8"));

    const auto records = LayerListDrops::records(*data, DragSource::otherDocument);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], LayerPasteboardData::of(*file));
    EXPECT_EQ(records[1].mediaURL, "http://example.org/live.m3u8");
    EXPECT_EQ(records[2].id, "B");
    EXPECT_FALSE(records[2].mediaURL);
}

TEST_F(LayerListTest, ARecordsMediaComesFromTheFirstFolderThatHoldsIt) {
    const auto a = root.path() / "A";
    const auto b = root.path() / "B";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    std::ofstream(b / "still.png") << "from B";
    const auto& container = *document->mediaContainer();
    const std::vector<std::filesystem::path> folders{a, b};

    const LayerState still{.kind = LayerKind::imageFile, .media = "still.png"};
    EXPECT_EQ(layerMediaFileInFolders(still, folders), b / "still.png");
    std::ofstream(a / "still.png") << "from folder A";
    EXPECT_EQ(layerMediaFileInFolders(still, folders), a / "still.png");
    LayerState copied = still;
    EXPECT_TRUE(adoptLayerMedia(copied, "still~1.png", container));
    EXPECT_EQ(copied.media, "still~1.png");

    // Not found, or its copy failed: the record keeps its name and is taken only if this document
    // holds that file.
    LayerState neither{.kind = LayerKind::imageFile, .media = "other.png"};
    EXPECT_EQ(layerMediaFileInFolders(neither, folders), std::nullopt);
    EXPECT_FALSE(adoptLayerMedia(neither, std::nullopt, container));
    EXPECT_EQ(neither.media, "other.png");

    for (LayerState untouched : {LayerState{.kind = LayerKind::imageFile},
                                 LayerState{.kind = LayerKind::videoStream, .media = "still.png"}}) {
        const LayerState before = untouched;
        EXPECT_EQ(layerMediaFileInFolders(untouched, folders), std::nullopt);
        if (untouched.media)
            EXPECT_TRUE(adoptLayerMedia(untouched, std::nullopt, container));
        EXPECT_EQ(untouched, before);
    }
    LayerState escaping{.kind = LayerKind::imageFile, .media = "../A/still.png"};
    EXPECT_EQ(layerMediaFileInFolders(escaping, {b}), std::nullopt);
    EXPECT_FALSE(adoptLayerMedia(escaping, std::nullopt, container));
}

} // namespace
} // namespace tandrel::test
