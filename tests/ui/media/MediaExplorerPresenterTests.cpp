// The media explorer without widgets: its group rows from the recents, the capture devices and the
// NDI sources found while it shows; what may be selected; and each choice handed to the slide
// loader before it becomes a recent.
#include "engine/capture/CaptureDevice.h"
#include "engine/capture/InProcessNdi.h"
#include "engine/capture/NdiFinder.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "ui/media/MediaExplorerPresenter.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The presenter sees exactly the devices a test puts in list.
class FixedCaptureDevices final : public CaptureDeviceList {
public:
    std::vector<CaptureDevice> devices() const override { return list; }
    std::vector<CaptureDevice> list;
};

using Row = MediaExplorerRow;

// The load callback records each loaded record together with the recents stored at that moment.
// This shows whether a choice was loaded before or after it became a recent.
class MediaExplorerPresenterTest : public ::testing::Test {
protected:
    MediaExplorerPresenter makePresenter() {
        return MediaExplorerPresenter(defaults, devices, [this](const SlideData_v1& record) {
            loaded.push_back(record);
            recentsWhenLoaded = defaults.object("NetworkExplorerRecents");
        });
    }
    // Each call builds a new NdiFinder on the in-process network, so senders added to network
    // reach the presenter.
    std::unique_ptr<NdiFinder> finder() { return std::make_unique<NdiFinder>(network); }

    UserDefaults defaults;
    FixedCaptureDevices devices;
    ndi::InProcessNdi network;
    std::vector<SlideData_v1> loaded;
    std::optional<Json> recentsWhenLoaded;
};

// With no recents, devices or sources, the table has no rows, not even headers. Selecting and
// choosing both fail, and the loader is never called.
TEST_F(MediaExplorerPresenterTest, NothingToListLeavesAnEmptyTableAndChooseDisabled) {
    MediaExplorerPresenter presenter = makePresenter();
    presenter.startFindingSources(finder());
    EXPECT_TRUE(presenter.state().rows.empty());
    EXPECT_FALSE(presenter.state().chooseEnabled);
    EXPECT_FALSE(presenter.select(0));
    EXPECT_FALSE(presenter.chooseSelection());
    EXPECT_TRUE(loaded.empty());
}

TEST_F(MediaExplorerPresenterTest, GroupsRecentsDevicesAndSourcesAndFollowsTheFinder) {
    defaults.set("NetworkExplorerRecents", Json({"rtsp://a"}));
    devices.list = {CaptureDevice{.uniqueID = "usb-cam", .name = "USB Camera"}};
    MediaExplorerPresenter presenter = makePresenter();
    presenter.startFindingSources(finder());
    // poll reports whether the rows changed since the last poll. No sender exists yet, so it is
    // false; after one sender appears it is true once and then false again.
    EXPECT_FALSE(presenter.poll());

    auto sender = network.addSender("HOST (Camera 1)");
    EXPECT_TRUE(presenter.poll());
    EXPECT_FALSE(presenter.poll());
    // The sections come in the order recents, capture, NDI, and each starts with a header. Only
    // the NDI section ends with a footer, so one item per section gives seven rows. The capture
    // resource holds the device's uniqueID with an "X/" prefix.
    const std::vector<Row> expected{
        {Row::Kind::header, Row::Section::recents, std::nullopt},
        {Row::Kind::item, Row::Section::recents, UrlResource{"rtsp://a"}},
        {Row::Kind::header, Row::Section::capture, std::nullopt},
        {Row::Kind::item, Row::Section::capture, CaptureResource{"USB Camera", "X/usb-cam"}},
        {Row::Kind::header, Row::Section::ndi, std::nullopt},
        {Row::Kind::item, Row::Section::ndi, NdiResource{"HOST (Camera 1)"}},
        {Row::Kind::footer, Row::Section::ndi, std::nullopt},
    };
    EXPECT_EQ(presenter.state().rows, expected);

    // Headers and footers cannot be selected; a selected source stays selected while listed.
    EXPECT_FALSE(presenter.select(0));
    // Row 6 is the NDI footer, which cannot be selected.
    EXPECT_FALSE(presenter.select(6));
    ASSERT_TRUE(presenter.select(5));
    network.addSender("HOST (Camera 2)");
    EXPECT_TRUE(presenter.poll());
    // Camera 2 is listed after Camera 1, so the selection stays on row 5 and still names Camera 1.
    EXPECT_EQ(presenter.state().selectedRow, 5u);
    network.removeSender("HOST (Camera 1)");
    EXPECT_TRUE(presenter.poll());
    // When the selected source disappears, the selection clears and choosing is disabled; it does
    // not move to a neighbouring row.
    EXPECT_FALSE(presenter.state().selectedRow);
    EXPECT_FALSE(presenter.state().chooseEnabled);

    // After stopping, senders added later cause no change.
    presenter.stopFindingSources();
    network.addSender("HOST (Camera 3)");
    EXPECT_FALSE(presenter.poll());
}

TEST_F(MediaExplorerPresenterTest, AChoiceIsLoadedFirstThenBecomesTheNewestRecent) {
    auto sender = network.addSender("HOST (Camera 1)");
    MediaExplorerPresenter presenter = makePresenter();
    presenter.startFindingSources(finder());
    ASSERT_EQ(presenter.openUrlString("http://127.0.0.1:8080/live/stream.m3u8"),
              MediaExplorerPresenter::UrlOutcome::opened);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].kind(), LayerKind::videoStream);
    EXPECT_EQ(loaded[0].name, "stream");
    // The loader ran while the recents key was still unset, so the URL was loaded before it was
    // stored.
    EXPECT_FALSE(recentsWhenLoaded);
    EXPECT_EQ(defaults.object("NetworkExplorerRecents"), Json({"http://127.0.0.1:8080/live/stream.m3u8"}));

    // The rows here are the recents header, the URL, the NDI header, the source and the footer;
    // there is no capture section.
    ASSERT_TRUE(presenter.select(3)); // the NDI source, below the recent
    ASSERT_TRUE(presenter.chooseSelection());
    EXPECT_EQ(loaded.back().kind(), LayerKind::videoNDI);
    EXPECT_EQ(loaded.back().mediaIdentifier, "HOST (Camera 1)");
    // The chosen source becomes the newest recent at row 1, which pushes the URL down to row 2.
    EXPECT_EQ(presenter.state().rows[1].resource, MediaResource(NdiResource{"HOST (Camera 1)"}));

    // Choosing the recent URL opens it again without listing it twice.
    ASSERT_TRUE(presenter.select(2));
    // Row 2 is the URL recent. Choosing it brings it back to row 1. Row 3 is still the NDI header,
    // which shows the recents hold two entries, not three.
    ASSERT_TRUE(presenter.chooseSelection());
    EXPECT_EQ(loaded.back().mediaIdentifier, "http://127.0.0.1:8080/live/stream.m3u8");
    EXPECT_EQ(presenter.state().rows[1].resource,
              MediaResource(UrlResource{"http://127.0.0.1:8080/live/stream.m3u8"}));
    EXPECT_EQ(presenter.state().rows[3].kind, Row::Kind::header);
}

// Texts the validator refuses return invalid and load nothing. A picked file is loaded, but it
// adds no row and leaves the recents key unset.
TEST_F(MediaExplorerPresenterTest, BadUrlsAndFilesAreNeverRecents) {
    MediaExplorerPresenter presenter = makePresenter();
    for (const char* text : {"rtsp:// a", "pipe:0", "file:///etc/passwd", "concat:a.ts|b.ts", ""})
        EXPECT_EQ(presenter.openUrlString(text), MediaExplorerPresenter::UrlOutcome::invalid) << text;
    EXPECT_TRUE(loaded.empty());

    presenter.openFile("/shows/clip.mov");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].kind(), LayerKind::videoFile);
    EXPECT_EQ(loaded[0].name, "clip");
    EXPECT_TRUE(presenter.state().rows.empty());
    EXPECT_FALSE(defaults.object("NetworkExplorerRecents"));
}

} // namespace
} // namespace tandrel
