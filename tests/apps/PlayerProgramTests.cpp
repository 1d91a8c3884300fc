// The player program as a controller meets it: the real `tandrel-player --headless` on loopback
// ports, driven from the test's own gateway socket, with the media served by an HTTP server of
// the test. It announces itself, fetches the media of the composition it is sent (and plays those
// of other hosts from there), plays the slide asked for, survives garbage, and resumes its last
// state after a restart. With its windows on an X display of the test's own split into two
// monitors, it shows a player on each.
#include "GatewayEndpointFixture.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/GTandrelCoder.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/coding/Coding.h"
#include "support/Eventually.h"
#include "support/PngPicture.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace tandrel {
namespace {

using testing::PeerSocket;

// A port free for UDP and for TCP on IPv4 and IPv6 just now (the player takes all three), below
// the range the system hands out for other programs' outgoing connections, which could take it
// before the player starts.
std::uint16_t freePlayerPort() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = std::uint16_t(std::uniform_int_distribution<int>(20000, 32000)(random));
        PortHolder tcp4(AF_INET, port);
        PortHolder tcp6(AF_INET6, port);
        int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        const bool udpFree = ::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(udp);
        if (tcp4.socket >= 0 && tcp6.socket >= 0 && udpFree)
            return port;
    }
    return 0;
}

LayerState pictureLayer(const std::string& media) {
    LayerState layer;
    layer.name = "Picture";
    layer.kind = LayerKind::imageFile;
    layer.media = media;
    return layer;
}

// Two slides, each with one picture layer.
GScreenState compositionState() {
    CompositionState composition;
    composition.items.emplace();
    composition.slide.emplace();
    for (const char* slide : {"S1", "S2"}) {
        composition.items->insert(ItemID{slide, std::nullopt});
        SlideState state;
        state.name = slide;
        state.bases = OrderedSet<std::string>{"L1"};
        state.base = IdentifierMap<LayerState>{
            {"L1", pictureLayer(std::string(slide) == "S1" ? "red.png" : "red2.png")}};
        (*composition.slide)[slide] = std::move(state);
    }
    composition.overlays.emplace();
    composition.overlay.emplace();
    composition.mediaBase = "http:///media/";
    GScreenState state;
    state.compstate = std::move(composition);
    state.slideNumber = 1;
    state.trackID = "";
    return state;
}

// A state-update of the flood for the player "Mac": slide 1 at a varying seek, stamped with the
// test's realm and `clock`; formatted directly, since encoding records is slower than the flood.
Bytes floodDatagram(int clock) {
    char payload[128];
    const int length = std::snprintf(payload, sizeof payload,
                                     R"({"Mac":{"slideNumber":1,"seek":%d,"seqrealm":4242,"seqclock":%d}})",
                                     clock % 7, clock);
    return datagramBytes("state-update", GTandrelCoder::json, Bytes(payload, payload + length));
}

class PlayerProgramTest : public ::testing::Test {
protected:
    PlayerProgramTest() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++mediaRequests;
            auto name = request.parameter("name");
            if (name != "red.png" && name != "red2.png")
                return HTTPResponse(404);
            return HTTPResponse(200, "image/png", picture);
        });
        media = std::make_unique<HTTPServer>(std::move(router));
        // The player fetches from the controller's address and gateway port: serve TCP on it.
        for (int attempt = 0; attempt < 20 && !mediaListening; ++attempt) {
            controller = std::make_unique<PeerSocket>();
            try {
                media->listen("127.0.0.1", controller->address().port());
                mediaListening = true;
            } catch (const HTTPListenError&) {
            }
        }
        playerPort = freePlayerPort();
    }
    ~PlayerProgramTest() override { stopPlayer(); }

    // How long the player may take to start or to end: generous, since a loaded machine starts and
    // stops programs slowly, and a player cut short loses the state it writes at its end.
    static constexpr int processBoundMilliseconds = 60'000;

    // Headless, or with its windows on `display`.
    void startPlayer(const VirtualDisplay* display = nullptr) {
        process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        const auto root = QString::fromStdString(home.path().string());
        environment.insert(QStringLiteral("HOME"), root);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        QStringList arguments{QStringLiteral("-remoteControlEnabled"),
                              QStringLiteral("YES"),
                              QStringLiteral("-autoResumeEnabled"),
                              QStringLiteral("YES"),
                              QStringLiteral("-PlayerPort"),
                              QString::number(playerPort),
                              QStringLiteral("-GatewayBroadcastAddress"),
                              QStringLiteral("127.0.0.1"),
                              QStringLiteral("-ControllerGatewayPort"),
                              QString::number(controller->address().port())};
        if (display) {
            environment.insert(QStringLiteral("DISPLAY"), display->name());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else
            arguments.prepend(QStringLiteral("--headless"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QStringLiteral(TANDREL_PLAYER), arguments);
        ASSERT_TRUE(process->waitForStarted(processBoundMilliseconds));
    }
    void stopPlayer() {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(processBoundMilliseconds))
            process->kill();
        process->waitForFinished(5000);
        process.reset();
        // What it announced is behind us: the next run's announcements must not be mistaken for it.
        controller->drain();
    }

    Recipient player() const { return Recipient("127.0.0.1", playerPort); }
    void send(std::string_view command, const Json& payload) { controller->send(command, payload, player()); }
    void subscribe() {
        GSubInfo sub;
        sub.mediaBase = "http:///media/";
        sub.mediaTime = 1000;
        send("sub", toTree(sub));
    }
    void sendState(GScreenState state, const std::string& playerID = "Mac") {
        state.seqrealm = 4242;
        state.seqclock = double(++clock);
        ScreenStates states{{playerID, std::move(state)}};
        send("state-update", toTree(states));
    }
    // Waits (bounded) for an announcement whose screens satisfy `wanted`.
    bool announcesScreens(const std::function<bool(const IdentifierMap<GScreenInfo>&)>& wanted) {
        return eventually([&] {
            for (const auto& message : controller->drain()) {
                const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                if (!ann)
                    continue;
                announcedHTTPPort = ann->node.http;
                if (wanted(ann->node.screens))
                    return true;
            }
            return false;
        });
    }
    // Waits (bounded) for an announcement whose screen "Mac" satisfies `wanted`.
    bool announces(const std::function<bool(const GScreenInfo&)>& wanted, GScreenInfo* last = nullptr) {
        return announcesScreens([&](const IdentifierMap<GScreenInfo>& screens) {
            if (!screens.contains("Mac"))
                return false;
            if (last)
                *last = screens.at("Mac");
            return wanted(screens.at("Mac"));
        });
    }

    TemporaryFolder home;
    std::string picture = testing::pngPicture(Qt::red, 8, 8);
    std::atomic<int> mediaRequests{0};
    std::unique_ptr<HTTPServer> media;
    std::unique_ptr<PeerSocket> controller;
    bool mediaListening = false;
    std::uint16_t playerPort = 0;
    std::unique_ptr<QProcess> process;
    int clock = 0;
    std::optional<std::uint16_t> announcedHTTPPort;
};

TEST_F(PlayerProgramTest, PlaysWhatItIsSentAndResumesItAfterARestart) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    GScreenInfo last;
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }, &last))
        << "announces itself";
    EXPECT_EQ(last.profile, "macPlayer");
    EXPECT_EQ(announcedHTTPPort, playerPort);

    subscribe();
    sendState(compositionState());
    EXPECT_TRUE(announces(
        [](const GScreenInfo& s) { return s.slideNumber == 0 && s.isLoading == false && s.trackID == ""; },
        &last))
        << "slide " << last.slideNumber.value_or(-1);
    EXPECT_TRUE(eventually([&] { return mediaRequests.load() > 0; }))
        << "the media come from the controller's server";

    GScreenState second;
    second.slideNumber = 2;
    second.trackID = "/blank";
    sendState(second);
    ASSERT_TRUE(
        announces([](const GScreenInfo& s) { return s.slideNumber == 1 && s.trackID == "/blank"; }, &last))
        << "slide " << last.slideNumber.value_or(-1);

    // The status page lists the player; the maintenance command is refused a GET.
    auto page = rawHTTPRequest(playerPort, "GET", "/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("Refresh Rate"), std::string::npos);
    EXPECT_EQ(rawHTTPRequest(playerPort, "GET", "/api/reset")->status, 400);

    // Persisted within about a second of the state.
    const auto stateFile = home.path() / "cache" / "Lorvane Player" / "PlaybackState" / "Mac.playerstate";
    const auto persisted = [&] {
        std::ifstream stream(stateFile);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    };
    EXPECT_TRUE(eventually([&] { return persisted().find("/blank") != std::string::npos; }));
    stopPlayer();
    startPlayer();
    EXPECT_TRUE(
        announces([](const GScreenInfo& s) { return s.slideNumber == 1 && s.trackID == "/blank"; }, &last))
        << "resumed at slide " << last.slideNumber.value_or(-1) << " track " << last.trackID.value_or("?")
        << " loading " << last.isLoading.value_or(false);

    // A state that arrives just before a quit is written at the quit.
    GScreenState first;
    first.slideNumber = 1;
    sendState(first);
    ASSERT_TRUE(announces([](const GScreenInfo& s) { return s.slideNumber == 0; }, &last));
    stopPlayer();
    EXPECT_NE(persisted().find(R"("slideNumber":1)"), std::string::npos) << persisted();
}

TEST_F(PlayerProgramTest, BadInputLeavesThePlayerPlayingAndTheNextStateApplies) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();

    const std::vector<std::uint8_t> garbage{0x00, 0xff, 0x13, 0x37, 'g', 'a', 'r', 'b'};
    for (int burst = 0; burst < 2000; ++burst)
        controller->send(garbage, player());
    // Still announcing once a second; what the burst overflowed is behind us.
    ASSERT_TRUE(announces([](const GScreenInfo&) { return true; }));
    ASSERT_TRUE(announces([](const GScreenInfo&) { return true; }));
    auto absurd = compositionState();
    absurd.slideNumber = std::numeric_limits<std::int64_t>::max();
    sendState(absurd);
    send("state-update", Json::parse(R"({"Mac#9":{"slideNumber":2},"Mac":{"seek":"NaN"}})"));
    // A second of states at up to 100,000 a second, each newer than the last: what overflows the
    // bounded receive queue is dropped, the rest is merged and applied.
    const auto start = std::chrono::steady_clock::now();
    for (long sent = 0;;) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= 1)
            break;
        for (const long due = long(elapsed * 100000); sent < due; ++sent)
            controller->send(floodDatagram(++clock), player());
        std::this_thread::yield();
    }
    // What overflowed the bounded queue was dropped; once the player announces again, it is
    // through with the rest.
    controller->drain();
    ASSERT_TRUE(announces([](const GScreenInfo&) { return true; }));
    ASSERT_TRUE(announces([](const GScreenInfo&) { return true; }));
    auto page =
        rawHTTPRequest(playerPort, "POST", "/Gtandrel/state-update", "Content-Type: text/plain\r\n", "junk");
    ASSERT_TRUE(page);
    EXPECT_NE(page->status, 200);

    GScreenState valid;
    valid.slideNumber = 2;
    sendState(valid);
    EXPECT_TRUE(announces([](const GScreenInfo& s) { return s.slideNumber == 1; }))
        << "the next valid state applies";
}

TEST_F(PlayerProgramTest, PlaysMediaOfOtherHostsFromThereWithoutCopyingThem) {
    ASSERT_TRUE(mediaListening);
    // Another host: the same loopback address on another port than the controller's media server.
    std::optional<std::filesystem::path> clip;
    if (haveFFmpeg())
        clip = sharedClip("remote.mov", "testsrc=duration=2:size=64x36:rate=25");
    std::atomic<int> stillReads{0};
    std::atomic<int> clipReads{0};
    HTTPRouter router;
    router.add("/files/blue.png", [&](const HTTPRequest&) -> HTTPReply {
        ++stillReads;
        return HTTPResponse(200, "image/png", picture);
    });
    router.add("/files/clip.mov", [&](const HTTPRequest& request) -> HTTPReply {
        ++clipReads;
        int descriptor = clip ? ::open(clip->c_str(), O_RDONLY | O_CLOEXEC) : -1;
        struct stat facts {};
        if (descriptor < 0 || ::fstat(descriptor, &facts) != 0)
            return HTTPResponse(404);
        return fileResponse(request,
                            {descriptor, std::uint64_t(facts.st_size), facts.st_mtim, "video/quicktime"});
    });
    HTTPServer elsewhere(std::move(router));
    const std::string host =
        "http://127.0.0.1:" + std::to_string(elsewhere.listen("127.0.0.1", 0)) + "/files/";

    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    auto& slides = *state.compstate->slide;
    slides["S1"].base = IdentifierMap<LayerState>{{"L1", pictureLayer(host + "blue.png")}};
    if (clip) {
        LayerState video = pictureLayer(host + "clip.mov");
        video.kind = LayerKind::videoFile;
        slides["S2"].base = IdentifierMap<LayerState>{{"L1", video}};
    }
    sendState(state);
    GScreenInfo last;
    EXPECT_TRUE(announces(
        [](const GScreenInfo& s) {
            return s.slideNumber == 0 && s.isLoading == false && s.loadFailures->empty();
        },
        &last))
        << "slide " << last.slideNumber.value_or(-1);
    EXPECT_TRUE(eventually([&] { return stillReads.load() > 0; })) << "the still is read from its host";
    if (clip) {
        GScreenState second;
        second.slideNumber = 2;
        sendState(second);
        EXPECT_TRUE(announces(
            [](const GScreenInfo& s) {
                return s.slideNumber == 1 && s.isLoading == false && s.loadFailures->empty();
            },
            &last));
        EXPECT_TRUE(eventually([&] { return clipReads.load() > 0; })) << "the clip plays from its host";
    }
    EXPECT_EQ(mediaRequests, 0) << "nothing from the controller";
    // Nothing was copied into the staging folder.
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(home.path() / "cache" / "Lorvane Player", error))
        if (entry.is_regular_file() && entry.path().parent_path().filename().string().starts_with("Media-"))
            copies.push_back(entry.path().filename().string());
    EXPECT_TRUE(copies.empty()) << copies.front();
}

TEST_F(PlayerProgramTest, ResetEmptiesThePersistedStatesAndTheMediaCache) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    sendState(compositionState());
    const auto staging = home.path() / "cache" / "Lorvane Player";
    auto leftovers = [&] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(staging, error)) {
            auto name = entry.path().filename().string();
            if (name == "PlaybackState" || name.starts_with("Media-"))
                names.push_back(name);
        }
        return names;
    };
    ASSERT_TRUE(eventually([&] { return leftovers().size() >= 2; })) << "persisted state and fetched media";

    EXPECT_EQ(rawHTTPRequest(playerPort, "GET", "/api/reset")->status, 400);
    EXPECT_EQ(leftovers().size(), 2u);
    auto answer = rawHTTPRequest(playerPort, "POST", "/api/reset");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"success":true})");
    EXPECT_TRUE(eventually([&] { return leftovers().empty(); }));
    EXPECT_TRUE(announces([](const GScreenInfo& s) { return !s.slideNumber; })) << "no slide after the reset";
}

TEST_F(PlayerProgramTest, ShowsOnePlayerOnEachScreen) {
    VirtualDisplay display("1280x480x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    // The one screen as two monitors side by side, which the player sees as two screens.
    ASSERT_TRUE(display.runClient("xrandr", {"--setmonitor", "left", "640/169x480/127+0+0", "screen"}));
    ASSERT_TRUE(display.runClient("xrandr", {"--setmonitor", "right", "640/169x480/127+640+0", "none"}));
    startPlayer(&display);
    const std::vector<std::int64_t> monitor{640, 480};
    ASSERT_TRUE(announcesScreens([&](const IdentifierMap<GScreenInfo>& screens) {
        return screens.size() == 2 && screens.contains("Mac") && screens.contains("Mac#2") &&
               screens.at("Mac").size == monitor && screens.at("Mac#2").size == monitor &&
               screens.at("Mac").renderStack == "OpenGL";
    })) << "a full-screen player on each monitor";

    subscribe();
    GScreenState blank;
    blank.trackID = "/blank";
    sendState(blank, "Mac#2");
    EXPECT_TRUE(announcesScreens([](const IdentifierMap<GScreenInfo>& screens) {
        return screens.size() == 2 && screens.at("Mac#2").trackID == "/blank" &&
               screens.at("Mac").trackID == "";
    })) << "each player plays its own state";
    stopPlayer(); // before its display goes
}

} // namespace
} // namespace tandrel
