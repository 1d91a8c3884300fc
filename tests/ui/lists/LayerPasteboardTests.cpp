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
    auto& container = *document->mediaContainer();
    auto read = [&](const MediaName& name) {
        std::ifstream file(*container.url(name));
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    LayerState onlyB{.kind = LayerKind::imageFile, .media = "still.png"};
    EXPECT_TRUE(importLayerMediaFromFolders(onlyB, {a, b}, container));
    EXPECT_EQ(read(MediaName{*onlyB.media}), "from B");

    std::ofstream(a / "still.png") << "from folder A"; // another size: another media name
    LayerState both{.kind = LayerKind::imageFile, .media = "still.png"};
    EXPECT_TRUE(importLayerMediaFromFolders(both, {a, b}, container));
    EXPECT_EQ(read(MediaName{*both.media}), "from folder A");

    LayerState neither{.kind = LayerKind::imageFile, .media = "other.png"};
    EXPECT_FALSE(importLayerMediaFromFolders(neither, {a, b}, container));
    EXPECT_EQ(neither.media, "other.png");

    for (LayerState untouched : {LayerState{.kind = LayerKind::imageFile},
                                 LayerState{.kind = LayerKind::videoStream, .media = "still.png"}}) {
        const LayerState before = untouched;
        EXPECT_TRUE(importLayerMediaFromFolders(untouched, {a, b}, container));
        EXPECT_EQ(untouched, before);
    }
    LayerState escaping{.kind = LayerKind::imageFile, .media = "../A/still.png"};
    EXPECT_FALSE(importLayerMediaFromFolders(escaping, std::vector<std::filesystem::path>{b}, container));
}

} // namespace
} // namespace tandrel::test
