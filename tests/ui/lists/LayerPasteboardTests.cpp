// A dragged layer on the pasteboard: its record round-trips, its name travels as text and its media
// as a URL (a file URL only for files), and a record's media is found in the first folder that
// holds it, sought on the import worker; streams and records without media are never sought.
#include "LayerListFixture.h"

#include "media/MediaContainer.h"
#include "media/MediaImports.h"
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
    const std::vector<std::filesystem::path> folders{a, b};
    // What the record takes, sought on the import worker as a drop seeks it.
    auto seek =
        [&](const LayerState& state,
            const std::vector<std::filesystem::path>& in) -> std::optional<MediaImports::SoughtOutcome> {
        auto sought = layerMediaSoughtInFolders(state, in);
        if (!sought)
            return std::nullopt;
        std::optional<std::vector<MediaImports::SoughtOutcome>> outcomes;
        container.extension<MediaImports>().importSoughtFiles(
            {*sought}, [&](std::vector<MediaImports::SoughtOutcome> ended) { outcomes = std::move(ended); });
        EXPECT_TRUE(eventually(mainThread.queue, [&] { return outcomes.has_value(); }));
        return outcomes && outcomes->size() == 1 ? std::optional(outcomes->front()) : std::nullopt;
    };
    auto copiedText = [&](const std::optional<MediaImports::SoughtOutcome>& outcome) {
        const auto* name =
            outcome && outcome->imported ? std::get_if<MediaName>(&*outcome->imported) : nullptr;
        if (!name)
            return std::string("(no copy)");
        std::ifstream in(*container.url(*name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    const LayerState still{.kind = LayerKind::imageFile, .media = "still.png"};
    EXPECT_EQ(copiedText(seek(still, folders)), "from B");
    std::ofstream(a / "still.png") << "from folder A";
    EXPECT_EQ(copiedText(seek(still, folders)), "from folder A");
    LayerState copied = still;
    EXPECT_TRUE(adoptLayerMedia(copied, "still~1.png"));
    EXPECT_EQ(copied.media, "still~1.png");

    // Found nowhere: the record keeps its name and is taken only if this document holds that file.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        if (held) {
            container.createStagingDirectory();
            std::ofstream(container.stagingDirectoryURL() / "other.png") << "here";
        }
        const auto outcome = seek(LayerState{.kind = LayerKind::imageFile, .media = "other.png"}, folders);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->imported);
        EXPECT_EQ(outcome->held, held);
    }

    for (LayerState untouched : {LayerState{.kind = LayerKind::imageFile},
                                 LayerState{.kind = LayerKind::videoStream, .media = "still.png"}}) {
        const LayerState before = untouched;
        EXPECT_FALSE(layerMediaSoughtInFolders(untouched, folders));
        if (untouched.media)
            EXPECT_TRUE(adoptLayerMedia(untouched, std::nullopt));
        EXPECT_EQ(untouched, before);
    }
    // A name that would reach out of the folders is neither sought nor held.
    std::ofstream(container.stagingDirectoryURL().parent_path() / "still.png") << "outside";
    for (const auto& escaping : {"../A/still.png", "../still.png"}) {
        const auto outcome = seek(LayerState{.kind = LayerKind::imageFile, .media = escaping}, {b});
        ASSERT_TRUE(outcome) << escaping;
        EXPECT_FALSE(outcome->imported) << escaping;
        EXPECT_FALSE(outcome->held) << escaping;
    }
    // Nor is anything read through a folder that is a symbolic link (a show's linked media folder).
    std::filesystem::create_directory_symlink(b, root.path() / "Linked");
    const auto linked = seek(still, {root.path() / "Linked"});
    ASSERT_TRUE(linked);
    EXPECT_FALSE(linked->imported);
    LayerState taken{.kind = LayerKind::imageFile, .media = "other.png"};
    EXPECT_FALSE(adoptLayerMedia(taken, std::nullopt));
}

} // namespace
} // namespace tandrel::test
