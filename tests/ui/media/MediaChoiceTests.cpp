// The media explorer's choices: which typed texts the URL picker opens, the layer record each
// choice becomes, and the recents kept in the settings.
#include "model/foundation/Identifiers.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "ui/media/MediaChoice.h"
#include "ui/media/MediaRecents.h"
#include "ui/media/UrlValidator.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(UrlValidator, OpensOnlyCompleteNetworkAddresses) {
    const struct {
        const char* text;
        bool acceptable;
    } cases[] = {
        {"", false},
        {"rtsp://", false},
        {"rtsp:/", false},
        {"rtsp://a", true},
        {"rtsp:// a", false},
        {"example.com/live", false},
        {"http://127.0.0.1:8080/live/stream.m3u8", true},
        {"HTTPS://Example.com/a.mp4", true},
        {"srt://:9000", true},
        {"udp://@:1234", true},
        {"rtmp://host/app/key", true},
        {"rtp://239.0.0.1:5004", true},
        {"file:///etc/passwd", false},
        {"data:text/plain,hello", false},
        {"concat:a.ts|b.ts", false},
        {"pipe:0", false},
        {"ftp://host/a.mov", false},
        {"http:host", false},
    };
    // The text goes into the failure message so that a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(UrlValidator::isAcceptable(QString::fromUtf8(c.text)), c.acceptable) << c.text;
}

// True when every character of text is in base58Alphabet; an empty string also gives true, because
// find_first_not_of then returns npos.
bool isBase58(const std::string& text) {
    return text.find_first_not_of(base58Alphabet) == std::string::npos;
}

// The NDI record uses the source name as both layer name and media identifier. It gets a
// 7-character base58 identifier, "fit" scaling and looping, and it leaves track, blackout, trims
// and keep-alive unset.
TEST(MediaChoice, EveryChoiceIsANewLoopingFittedLayer) {
    const SlideData_v1 ndi = MediaChoice::ndiRecord("HOST (Camera 1)");
    EXPECT_EQ(ndi.kind(), LayerKind::videoNDI);
    EXPECT_EQ(ndi.name, "HOST (Camera 1)");
    EXPECT_EQ(ndi.mediaIdentifier, "HOST (Camera 1)");
    EXPECT_EQ(ndi.identifier.size(), 7u);
    EXPECT_TRUE(isBase58(ndi.identifier));
    EXPECT_EQ(ndi.scalingMode, "fit");
    EXPECT_TRUE(ndi.loop);
    // The fields are joined with ||, so any one of them testing true fails this single check.
    EXPECT_FALSE(ndi.trackID || ndi.proximityBlackout || ndi.inTimeTrim || ndi.outTimeTrim ||
                 ndi.keepStreamAlive);
    // A second record for the same source must get another identifier, so identifiers are made on
    // each call and are not derived from the name.
    EXPECT_NE(MediaChoice::ndiRecord("HOST (Camera 1)").identifier, ndi.identifier);

    // A capture record keeps the device name as layer name and the second argument unchanged as
    // media identifier.
    const SlideData_v1 capture = MediaChoice::captureRecord("USB Camera", "X/usb-cam");
    EXPECT_EQ(capture.kind(), LayerKind::videoCapture);
    EXPECT_EQ(capture.name, "USB Camera");
    EXPECT_EQ(capture.mediaIdentifier, "X/usb-cam");
}

TEST(MediaChoice, UrlKindNameAndMedia) {
    const struct {
        const char* url;
        LayerKind kind;
        const char* name;
    } cases[] = {
        {"http://127.0.0.1:8080/live/stream.m3u8", LayerKind::videoStream, "stream"},
        {"rtsp://camera.local/main", LayerKind::videoStream, "main"},
        {"srt://10.0.0.5:9000", LayerKind::videoStream, "10.0.0.5"},
        {"http://host/show/intro.mov", LayerKind::videoFile, "intro"},
        {"https://host/stills/Logo.PNG", LayerKind::imageFile, "Logo"},
        {"http://host/feed.unknownext", LayerKind::videoStream, "feed"},
        {"file:///shows/clip.mov", LayerKind::videoFile, "clip"},
        {"file:///shows/poster.jpg", LayerKind::imageFile, "poster"},
        {"file:///shows/render.exr", LayerKind::imageFile, "render"},
        {"https://host/stills/photo.avif", LayerKind::imageFile, "photo"},
        {"file:///shows/old.TGA", LayerKind::imageFile, "old"},
        {"file:///shows/sketch.xcf", LayerKind::imageFile, "sketch"},
        {"https://host/stills/layers.psd", LayerKind::imageFile, "layers"},
        {"file:///shows/archive.v2.bin", LayerKind::videoFile, "archive.v2"},
    };
    for (const auto& c : cases) {
        const SlideData_v1 record = MediaChoice::urlRecord(QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(record.kind(), c.kind) << c.url;
        EXPECT_EQ(record.name, c.name) << c.url;
        // The record keeps the URL text exactly as given.
        EXPECT_EQ(record.mediaIdentifier, c.url) << c.url;
    }
    // fileRecord takes a local path and stores it as a file URL, so the space in "My Show" becomes
    // "%20". The name still comes from the file name.
    const SlideData_v1 file = MediaChoice::fileRecord("/media/My Show/clip.mov");
    EXPECT_EQ(file.kind(), LayerKind::videoFile);
    EXPECT_EQ(file.name, "clip");
    EXPECT_EQ(file.mediaIdentifier, "file:///media/My%20Show/clip.mov");
}

UrlResource urlRecent(const std::string& url) {
    return UrlResource{url};
}

// Adding cam1 to cam5 fills the list. Adding cam3 again moves it to the front without a duplicate,
// so the size stays 5. Adding cam6 then drops the oldest, cam1, which leaves cam6, cam3, cam5,
// cam4, cam2.
TEST(MediaRecents, NewestFirstOnceAndAtMostFive) {
    UserDefaults defaults;
    MediaRecents recents(defaults);
    EXPECT_TRUE(recents.items().empty());
    for (int i = 1; i <= 5; ++i)
        recents.add(urlRecent("rtsp://cam" + std::to_string(i)));
    recents.add(urlRecent("rtsp://cam3"));
    ASSERT_EQ(recents.items().size(), 5u);
    EXPECT_EQ(recents.items().front(), MediaResource(urlRecent("rtsp://cam3")));

    recents.add(urlRecent("rtsp://cam6"));
    const std::vector<MediaResource> expected{urlRecent("rtsp://cam6"), urlRecent("rtsp://cam3"),
                                              urlRecent("rtsp://cam5"), urlRecent("rtsp://cam4"),
                                              urlRecent("rtsp://cam2")};
    EXPECT_EQ(recents.items(), expected);
    // Each change is written to the defaults under "NetworkExplorerRecents" as a JSON array of URL
    // strings, newest first.
    EXPECT_EQ(defaults.object("NetworkExplorerRecents"),
              Json({"rtsp://cam6", "rtsp://cam3", "rtsp://cam5", "rtsp://cam4", "rtsp://cam2"}));
}

// NDI and capture entries stay in memory while this list lives, but a MediaRecents reopened on the
// same defaults reads back only the URL.
TEST(MediaRecents, OnlyUrlsOutliveTheList) {
    UserDefaults defaults;
    {
        // The inner scope destroys this list before the reopen, so only what reached the defaults
        // can survive.
        MediaRecents recents(defaults);
        recents.add(urlRecent("http://127.0.0.1:8080/live/stream.m3u8"));
        recents.add(NdiResource{"HOST (Camera 1)"});
        recents.add(CaptureResource{"USB Camera", "X/usb-cam"});
        EXPECT_EQ(recents.items().size(), 3u);
    }
    const MediaRecents reopened(defaults);
    const std::vector<MediaResource> expected{urlRecent("http://127.0.0.1:8080/live/stream.m3u8")};
    EXPECT_EQ(reopened.items(), expected);
}

// Loading keeps only entries that still pass as network URLs, in their stored order. The non-URL
// text, the number 7, the file URL and the concat text are dropped.
TEST(MediaRecents, StoredEntriesThatAreNoLongerNetworkUrlsAreDropped) {
    UserDefaults defaults;
    defaults.set("NetworkExplorerRecents",
                 Json({"rtsp://a", "not a url", 7, "file:///etc/passwd", "concat:a|b", "srt://b:1"}));
    const std::vector<MediaResource> expected{urlRecent("rtsp://a"), urlRecent("srt://b:1")};
    EXPECT_EQ(MediaRecents(defaults).items(), expected);

    // A stored value that is a single string rather than an array gives no recents at all.
    defaults.set("NetworkExplorerRecents", Json("rtsp://a"));
    EXPECT_TRUE(MediaRecents(defaults).items().empty());
}

} // namespace
} // namespace tandrel
