// Still layers as the player makes them: each kind an image layer takes shows the same picture from
// the show's Media folder and from another host; a JPEG that lacks
// only its end marker shows whole, one cut short not at all; an uncompressed Targa without the
// closing footer (which a cursor reader takes for its own) shows, and so does its thumbnail; a still
// that shows nothing says why in the layer's error; a still from another host is shared while
// something shows it and read anew from its host once nothing does.
#include "ContainerFixture.h"

#include "engine/playback/LayerMedia.h"
#include "media/StillImageKinds.h"
#include "media/decoding/ImageMediaCache.h"
#include "media/decoding/ThumbnailCache.h"
#include "media/http/HTTPServer.h"
#include "support/CaseNames.h"
#include "support/DetailedJpeg.h"
#include "support/FFmpegPictureDifference.h"
#include "support/OverrunningHost.h"
#include "support/PatternStills.h"
#include "support/PngPicture.h"
#include "support/Seeds.h"
#include "support/TricklingHost.h"
#include "support/VideoClips.h"

#include <QBuffer>
#include <QFile>

#include <atomic>
#include <fstream>
#include <map>
#include <random>

namespace tandrel::test {
namespace {

class StillLayerTest : public ContainerPlaybackTest {
protected:
    StillLayerTest() {
        CompositionState state;
        state.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}};
        composition = makeComposition(state);
        HTTPRouter router;
        router.add("/files/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++hostRequests;
            QFile file(QString::fromStdString((media() / request.parameter("name")).string()));
            if (!file.open(QIODevice::ReadOnly))
                return HTTPResponse(404);
            return HTTPResponse(200, "application/octet-stream", file.readAll().toStdString());
        });
        server = std::make_unique<HTTPServer>(std::move(router));
        base = "http://127.0.0.1:" + std::to_string(server->listen("127.0.0.1", 0)) + "/files/";
    }

    std::filesystem::path media() const { return root.path() / "Media"; }

    // The picture the layer naming `name` shows once its still is decoded; none when the layer
    // shows none, and then its error says why.
    std::optional<QImage> shownBy(const std::string& name) {
        auto layer = composition->slide("S1")->insertBaseLayer(
            "L" + std::to_string(++layers), LayerState{.kind = LayerKind::imageFile, .media = name}, 0,
            nullptr);
        auto source = LayerMedia::makeFrameSource(*layer);
        EXPECT_TRUE(source) << "no source for " << name;
        if (!source)
            return std::nullopt;
        auto& images = container->extension<ImageMediaCache>();
        EXPECT_TRUE(runMainUntil([&] { return !images.requests().isInProgress(MediaName{name}); }));
        source->aquireFrame(0);
        const auto& frame = source->currentFrame();
        if (!frame || !frame->image) {
            EXPECT_TRUE(layer->loadError()) << "shows nothing and says nothing";
            lastError = layer->loadError() ? layer->loadError()->description : "";
            return std::nullopt;
        }
        auto decoded = images.imageMedia(MediaName{name});
        EXPECT_TRUE(decoded) << "shown but not held";
        return decoded ? std::optional(decoded->image) : std::nullopt;
    }

    void write(const std::string& name, const QByteArray& bytes) {
        QFile file(QString::fromStdString((media() / name).string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    std::shared_ptr<Composition> composition;
    std::atomic<int> hostRequests = 0;
    std::unique_ptr<HTTPServer> server;
    std::string base;
    std::string lastError;
    int layers = 0;
};

// How each kind decodes against FFmpeg is ImageDecoding's test; here the two paths a layer takes.
class StillKindTest : public StillLayerTest, public ::testing::WithParamInterface<std::string_view> {};

TEST_P(StillKindTest, ShowsTheSameFromDiskAndFromAnotherHost) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the stills";
    const std::string kind(GetParam());
    TemporaryFolder made;
    const auto still = patternStill(made, kind);
    ASSERT_TRUE(still) << "no still of this kind";
    const std::string name = "pattern." + kind;
    std::filesystem::copy_file(still->file, media() / name);
    const auto fromDisk = shownBy(name);
    ASSERT_TRUE(fromDisk) << "shows nothing from disk: " << lastError;
    EXPECT_EQ(fromDisk->size(), QSize(96, 64));
    const auto fromHost = shownBy(base + name);
    ASSERT_TRUE(fromHost) << "shows nothing from another host: " << lastError;
    EXPECT_EQ(*fromHost, *fromDisk) << "another picture from another host";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StillKindTest, ::testing::ValuesIn(stillImageExtensions),
                         [](const auto& info) { return caseName(info.param); });
INSTANTIATE_TEST_SUITE_P(FurtherKinds, StillKindTest, ::testing::ValuesIn(furtherPatternStillKinds),
                         [](const auto& info) { return caseName(info.param); });

TEST_F(StillLayerTest, AJpegLackingOnlyItsEndMarkerShowsWholeAndOneCutShortShowsNothing) {
    const QImage picture = testing::detailedPicture(320, 200);
    // A small JPEG inside an APP1 segment after the start marker, as cameras keep a preview: its end
    // marker is not the file's.
    const QByteArray preview = testing::jpegBytes(picture.scaled(40, 25), false);
    QByteArray app1("\xFF\xE1", 2);
    app1 += char((preview.size() + 8) >> 8);
    app1 += char((preview.size() + 8) & 0xFF);
    app1 += QByteArray("Prev\0\0", 6) + preview;
    struct Case {
        const char* what;
        QByteArray whole;
    };
    const Case cases[] = {{"baseline", testing::jpegBytes(picture, false)},
                          {"progressive", testing::jpegBytes(picture, true)},
                          {"with a preview", testing::jpegBytes(picture, false).insert(2, app1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = std::to_string(&c - cases);
        write("whole" + tag + ".jpg", c.whole);
        write("unended" + tag + ".jpg", c.whole.chopped(2));
        write("cut" + tag + ".jpg", c.whole.left(c.whole.size() / 2) + QByteArray("\xFF\xD9", 2));
        write("half" + tag + ".jpg", c.whole.left(c.whole.size() / 2));
        const auto whole = shownBy("whole" + tag + ".jpg");
        ASSERT_TRUE(whole);
        for (const std::string& name : {"unended" + tag + ".jpg", base + "unended" + tag + ".jpg"}) {
            const auto unended = shownBy(name);
            ASSERT_TRUE(unended) << name << ": " << lastError;
            EXPECT_EQ(*unended, *whole) << name;
        }
        for (const std::string& name :
             {"cut" + tag + ".jpg", "half" + tag + ".jpg", base + "cut" + tag + ".jpg"}) {
            EXPECT_FALSE(shownBy(name)) << name;
            EXPECT_EQ(lastError, "the picture cannot be decoded: it is cut short") << name;
        }
    }
}

// An uncompressed true-colour Targa as older writers leave it: no footer, its first bytes
// 00 00 02 00 (what a cursor file begins with), rows from the bottom or from the top.
QByteArray footerlessTarga(const QImage& picture, bool topFirst) {
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(picture.width() & 0xFF);
    bytes[13] = char(picture.width() >> 8);
    bytes[14] = char(picture.height() & 0xFF);
    bytes[15] = char(picture.height() >> 8);
    bytes[16] = 24;
    bytes[17] = topFirst ? 0x20 : 0;
    for (int row = 0; row < picture.height(); ++row) {
        const int y = topFirst ? row : picture.height() - 1 - row;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            bytes += char(colour.blue());
            bytes += char(colour.green());
            bytes += char(colour.red());
        }
    }
    return bytes;
}

TEST_F(StillLayerTest, AnUncompressedTargaWithoutItsFooterShowsAndHasAThumbnail) {
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg decodes the reference";
    const QImage picture = testing::detailedPicture(320, 200);
    for (const bool topFirst : {false, true}) {
        SCOPED_TRACE(topFirst ? "top row first" : "bottom row first");
        const std::string name = topFirst ? "top.tga" : "bottom.tga";
        write(name, footerlessTarga(picture, topFirst));
        for (const std::string& shown : {name, base + name}) {
            const auto image = shownBy(shown);
            ASSERT_TRUE(image) << shown << ": " << lastError;
            const auto difference = testing::differenceFromFFmpeg(*image, media() / name);
            ASSERT_TRUE(difference) << shown;
            EXPECT_LE(difference->largest, 1) << shown;
            EXPECT_EQ(image->pixelColor(5, 3), picture.pixelColor(5, 3)) << "upright";
        }
        std::shared_ptr<const Thumbnail> thumbnail;
        auto& thumbnails = container->extension<ThumbnailCache>();
        thumbnails.thumbnail(MediaName{name}, LayerKind::imageFile,
                             [&](const auto& made) { thumbnail = made; });
        ASSERT_TRUE(runMainUntil([&] { return !thumbnails.requests().isInProgress(MediaName{name}); }));
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->image.size(), QSize(200, 125));
    }
}

TEST_F(StillLayerTest, AStillThatShowsNothingSaysWhy) {
    QImage wide(16385, 2, QImage::Format_RGB32);
    wide.fill(Qt::white);
    writeImage("wide.png", wide);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    testing::detailedPicture(320, 200).save(&buffer, "PNG");
    // The picture's compressed data spoilt after its first bytes: the header still reads.
    const qsizetype data = png.indexOf("IDAT") + 40;
    for (qsizetype at = data; at < data + 64; ++at)
        png[at] = char(png[at] ^ 0x5A);
    write("spoilt.png", png);
    write("notes.png", "These are the notes of the show, not a picture at all.");
    const QByteArray jpeg = testing::jpegBytes(testing::detailedPicture(320, 200), false);
    write("cut.jpg", jpeg.chopped(3000));
    write("headless.jpg", jpeg.left(300)); // cut within its tables
    const std::map<std::string, std::string> reasons{
        {"wide.png", "it is wider or taller than 16384 pixels"},
        {"spoilt.png", "its data is damaged"},
        {"notes.png", "it is of no kind a decoder takes"},
        {"cut.jpg", "it is cut short"},
        {"headless.jpg", "it is cut short"},
    };
    for (const auto& [name, reason] : reasons) {
        EXPECT_FALSE(shownBy(name)) << name;
        EXPECT_EQ(lastError, "the picture cannot be decoded: " + reason) << name;
    }
    EXPECT_FALSE(shownBy(base + "absent.png"));
    EXPECT_EQ(lastError, "the picture cannot be read from its host: HTTP status 404");
}

// A host whose files grow while it serves them sends more than it announced, and the rest comes
// after the announced length was taken: each still from it shows, and none is read from the bytes
// another left behind. Each seed's stills have names of their own: the container keeps the stills
// it decoded by their address, and a later seed's host may listen on an earlier one's port.
TEST_F(StillLayerTest, AHostSendingPastTheLengthItAnnouncedSpoilsNoLaterStill) {
    for (const std::uint32_t seed : testSeeds(1, 3)) {
        std::mt19937 random(seed);
        std::map<std::string, std::string> files;
        std::vector<QColor> colours;
        const auto fileName = [&](int index) {
            return "seed" + std::to_string(seed) + "-still" + std::to_string(index) + ".png";
        };
        for (int index = 0; index < 4; ++index) {
            colours.push_back(QColor::fromRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
            files[fileName(index)] =
                testing::pngPicture(colours.back(), 8 + int(random() % 40), 8 + int(random() % 30));
        }
        testing::OverrunningHost host(files, 1 + random() % 3000);
        for (int index = 0; index < 4; ++index) {
            const std::string name = host.url(fileName(index));
            const auto shown = shownBy(name);
            ASSERT_TRUE(shown) << "seed " << seed << ", " << name << ": " << lastError;
            EXPECT_EQ(shown->pixelColor(3, 3).rgb(), colours[std::size_t(index)].rgb()) << name;
        }
    }
}

// A host may serve another picture under the same address. Every source of a still from another host
// (the next slide's, a preview's, each screen's) that is made while another still shows it shares that
// picture and asks the host nothing; the first one made after the last let go asks the host again and
// shows what it serves now. Steps at random: a source made, a source let go, the host's picture changed.
TEST_F(StillLayerTest, AStillFromAnotherHostIsSharedWhileShownAndReadAnewOnceNothingShowsIt) {
    auto& images = container->extension<ImageMediaCache>();
    for (const std::uint32_t seed : testSeeds(1, 3)) {
        std::mt19937 random(seed);
        const std::string fileName = "changing" + std::to_string(seed) + ".png";
        const std::string name = base + fileName;
        const auto serveNew = [&] {
            const QColor colour =
                QColor::fromRgb(int(random() % 256), int(random() % 256), int(random() % 256));
            writeImage(fileName, colour, 8, 8);
            return colour.rgba();
        };
        QRgb served = serveNew();
        QRgb held = 0;
        std::vector<std::shared_ptr<FrameSource>> sources;
        for (int step = 0; step < 40; ++step) {
            const std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
            const auto choice = random() % 4;
            if (choice == 0) {
                served = serveNew();
            } else if (choice == 1 && !sources.empty()) {
                sources.erase(sources.begin() + std::ptrdiff_t(random() % sources.size()));
            } else {
                const bool shared = !sources.empty();
                const int asked = hostRequests;
                auto layer = composition->slide("S1")->insertBaseLayer(
                    "L" + std::to_string(++layers), LayerState{.kind = LayerKind::imageFile, .media = name},
                    0, nullptr);
                auto source = LayerMedia::makeFrameSource(*layer);
                ASSERT_TRUE(source) << where;
                ASSERT_TRUE(runMainUntil([&] { return !images.requests().isInProgress(MediaName{name}); }));
                const auto shown = shownColour(*source);
                ASSERT_TRUE(shown) << where << ": "
                                   << (layer->loadError() ? layer->loadError()->description : "");
                EXPECT_EQ(*shown, shared ? held : served) << where;
                EXPECT_EQ(hostRequests - asked, shared ? 0 : 1) << where;
                held = *shown;
                sources.push_back(std::move(source));
            }
        }
    }
}

// A still its host did not give (an error, a transfer cut off) may be there when asked for again:
// the next layer that shows it asks its host again.
TEST_F(StillLayerTest, AStillItsHostFailedToGiveIsAskedForAgainLater) {
    EXPECT_FALSE(shownBy(base + "later.png"));
    EXPECT_EQ(lastError, "the picture cannot be read from its host: HTTP status 404");
    writeImage("later.png", Qt::darkCyan);
    const auto shown = shownBy(base + "later.png");
    ASSERT_TRUE(shown) << lastError;
    EXPECT_EQ(shown->pixelColor(3, 3), QColor(Qt::darkCyan));
}

// A still on screen that its host did not give is asked for again while its slide shows, after a
// pause that doubles each time, and shown once its host gives it; the layer's failure goes with it.
// A source that is gone asks no more.
TEST_F(StillLayerTest, AStillOnScreenItsHostFailedToGiveIsAskedForAgainAndShownOnceItComes) {
    const std::string name = base + "back.png";
    auto layer = composition->slide("S1")->insertBaseLayer(
        "L", LayerState{.kind = LayerKind::imageFile, .media = name}, 0, nullptr);
    auto source = LayerMedia::makeFrameSource(*layer);
    ASSERT_TRUE(source);
    auto& images = container->extension<ImageMediaCache>();
    const auto settled = [&] {
        return runMainUntil([&] { return !images.requests().isInProgress(MediaName{name}); });
    };
    ASSERT_TRUE(settled());
    source->aquireFrame(0);
    ASSERT_TRUE(source->currentFrame());
    EXPECT_FALSE(source->currentFrame()->image);
    ASSERT_TRUE(layer->loadError());
    for (const double pause : {2.0, 4.0}) {
        mainThread.clock.advance(Seconds(pause - 0.25));
        EXPECT_FALSE(images.requests().isInProgress(MediaName{name})) << "asked before its pause is over";
        mainThread.clock.advance(Seconds(0.25));
        EXPECT_TRUE(images.requests().isInProgress(MediaName{name}))
            << "not asked again after " << pause << " s";
        ASSERT_TRUE(settled());
    }
    writeImage("back.png", Qt::darkMagenta);
    mainThread.clock.advance(Seconds(8));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(source->aquireFrame(1));
    ASSERT_TRUE(source->currentFrame()->image);
    EXPECT_EQ(layer->loadError(), std::nullopt) << "still reported failed";

    // Gone from the screen: not asked for again.
    auto other = composition->slide("S1")->insertBaseLayer(
        "M", LayerState{.kind = LayerKind::imageFile, .media = base + "never.png"}, 0, nullptr);
    auto gone = LayerMedia::makeFrameSource(*other);
    ASSERT_TRUE(runMainUntil([&] { return !images.requests().isInProgress(MediaName{base + "never.png"}); }));
    gone.reset();
    mainThread.clock.advance(Seconds(60));
    EXPECT_FALSE(images.requests().isInProgress(MediaName{base + "never.png"}));
}

// A host that trickles faster than the slowest progress a transfer may make is not waited on for
// ever: the still is given up once it came too slowly on average, and the layer says why.
TEST_F(StillLayerTest, AStillTrickledFromItsHostIsGivenUpAtItsDeadline) {
    // 12.5 KiB a second of a still that says it is 50 MiB.
    testing::TricklingHost host(std::chrono::milliseconds(10), std::numeric_limits<int>::max(), {},
                                std::size_t(50) << 20, 128);
    setRemoteMediaSettingsProvider([] { return RemoteMediaSettings{.remoteStillPatience = 0.5}; });
    EXPECT_FALSE(shownBy(host.url("slow.png")));
    EXPECT_EQ(lastError, "the picture cannot be read from its host: Slower than 128 KiB/s after 0.5 s");
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; })) << "the transfer goes on";
}

} // namespace
} // namespace tandrel::test
