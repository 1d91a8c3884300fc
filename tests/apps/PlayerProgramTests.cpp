// The player program as a controller meets it: the real `tandrel-player --headless` on loopback
// ports, driven from the test's own gateway socket, with the media served by an HTTP server of
// the test. It announces itself, fetches the media of the composition it is sent (and plays those
// of other hosts from there), plays the slide asked for, survives garbage, and resumes its last
// state after a quit or a kill, on its slide from its first announcement; it refuses resets from
// other sites and logs them as the ordinary events they are, and removes what downloads of an
// earlier run left unfinished. With its windows on an X display of the test's own split into two
// monitors, it shows a player on each; on one screen, its diagnostic overlay and canvas guides
// show by default, and its margins are black. A still of every kind the media lists make a picture
// plays without a failure. It plays on once what read its output is gone, and a quit ends it
// cleanly also just after a slide change on a show whose every clip fails.
#include "GatewayEndpointFixture.h"
#include "PeerServingMedia.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/GTandrelCoder.h"
#include "media/StillImageKinds.h"
#include "media/http/HTTPFileResponse.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/coding/Coding.h"
#include "support/ControllerStamps.h"
#include "support/DisplayPicture.h"
#include "support/Eventually.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/HeldAnswers.h"
#include "support/HugePng.h"
#include "support/LiveStreamHost.h"
#include "support/LoopVolume.h"
#include "support/MalformedHeads.h"
#include "support/PatternStills.h"
#include "support/PngPicture.h"
#include "support/PortHolder.h"
#include "support/ProgramProgress.h"
#include "support/PushedShow.h"
#include "support/RawHTTPClient.h"
#include "support/RefusedFamily.h"
#include "support/Seeds.h"
#include "support/StampDamage.h"
#include "support/TemporaryFolder.h"
#include "support/TestOutput.h"
#include "support/ThreadsLeft.h"
#include "support/TricklingHost.h"
#include "support/VideoClips.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel {
namespace {

using testing::peerServingMedia;
using testing::PeerSocket;

LayerState pictureLayer(const std::string& media) {
    LayerState layer;
    layer.name = "Picture";
    layer.kind = LayerKind::imageFile;
    layer.media = media;
    return layer;
}

// Two slides, each with one picture layer.
GScreenState compositionState() {
    return testing::pushedShow({{"S1", pictureLayer("red.png")}, {"S2", pictureLayer("red2.png")}});
}

// The `number`th state-update of the flood for the player "Mac": slide 1 at a varying seek, stamped
// with the test's realm and `stamp`; formatted directly, since encoding records is slower than the
// flood.
Bytes floodDatagram(long number, double stamp) {
    char payload[128];
    const int length = std::snprintf(
        payload, sizeof payload, R"({"Mac":{"slideNumber":1,"seek":%ld,"seqrealm":4242,"seqclock":%.3f}})",
        number % 7, stamp);
    return datagramBytes("state-update", GTandrelCoder::json, Bytes(payload, payload + length));
}

class PlayerProgramTest : public ::testing::Test {
protected:
    PlayerProgramTest() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            ++mediaRequests;
            auto name = request.parameter("name");
            if (auto other = otherMedia.find(std::string(name)))
                return (*other)(request);
            if (name != "red.png" && name != "red2.png")
                return HTTPResponse(404);
            return HTTPResponse(200, "image/png", picture);
        });
        media = std::make_unique<HTTPServer>(std::move(router));
        controller = peerServingMedia(*media);
        mediaListening = controller != nullptr;
        playerPort = freeProgramPort();
    }
    ~PlayerProgramTest() override { stopPlayer(); }

    // Headless, or with its windows on `display`; `settings` are further "-key value" pairs.
    void startPlayer(const VirtualDisplay* display = nullptr, const QStringList& settings = {}) {
        process = std::make_unique<QProcess>();
        auto environment = test::playerEnvironment(QString::fromStdString(home.path().string()));
        const QStringList arguments = test::PlayerCommandLine{.headless = display == nullptr,
                                                              .playerPort = playerPort,
                                                              .controllerPort = controller->address().port(),
                                                              .settings = settings}
                                          .arguments();
        if (display) {
            environment.insert(QStringLiteral("DISPLAY"), display->name());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        if (threadsLeft)
            threadsLeft->addTo(environment);
        process->setProcessEnvironment(environment);
        if (holdSignalsAtStart)
            holdSignalsUntilTaken(*process);
        if (outputPipe) {
            // Both its outputs go into the pipe, as with "2>&1 |".
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            process->setChildProcessModifier([writing = outputPipe->writing] {
                ::dup2(writing, STDOUT_FILENO);
                ::dup2(writing, STDERR_FILENO);
            });
        } else {
            if (childSetup)
                process->setChildProcessModifier(childSetup);
            // Its log is kept for the test to read, and shown when the player stops.
            process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
            process->setStandardErrorFile(QString::fromStdString(logFile().string()), QIODevice::Append);
        }
        process->start(QStringLiteral(TANDREL_PLAYER), arguments);
        ASSERT_TRUE(programStarted(*process));
    }
    void stopPlayer() {
        if (!process)
            return;
        // A player cut short loses the state it writes at its end: it is waited for while it works.
        endProgram(*process);
        forgetPlayer();
    }
    // Ends the player as a power cut does.
    void killPlayer() {
        process->kill();
        process->waitForFinished();
        forgetPlayer();
    }
    void forgetPlayer() {
        process.reset();
        // What it announced is behind us: the next run's announcements must not be mistaken for it.
        controller->drain();
        std::cerr << playerLog();
        std::error_code ignored;
        std::filesystem::remove(logFile(), ignored);
    }
    // Waits for `condition` for as long as the player works towards it (see ProgramProgress.h); fails
    // with its CPU time and the end of its log.
    template <class Condition>::testing::AssertionResult playerReaches(Condition condition) {
        return eventuallyWhileProgressing(condition, [&] {
            const std::string log = playerLog();
            return "player " + (process ? processCpuTime(process->processId()) : std::string("not started")) +
                   ", its log ends: " + log.substr(log.size() - std::min<std::size_t>(log.size(), 300));
        });
    }
    std::filesystem::path logFile() const { return home.path() / "player.log"; }
    // Where the players started from now on note the threads they leave at their end.
    const test::ThreadsLeftRecord* threadsLeft = nullptr;
    // Where the players started from now on write their output instead of the log file: a pipe whose
    // reading end the test holds.
    struct OutputPipe {
        int reading = -1, writing = -1;
    };
    std::optional<OutputPipe> outputPipe;
    // Run in the players started from now on before they execute (with their output in the log file).
    std::function<void()> childSetup;
    // The players started from now on begin with the terminating signals blocked (see
    // holdSignalsUntilTaken).
    bool holdSignalsAtStart = false;
    std::string playerLog() const {
        std::ifstream stream(logFile());
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    // The state file of the player "Mac".
    std::string persistedState() const {
        std::ifstream stream(home.path() / "cache" / "Lorvane Player" / "PlaybackState" / "Mac.playerstate");
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    Recipient player() const { return Recipient("127.0.0.1", playerPort); }
    void send(std::string_view command, const Json& payload) { controller->send(command, payload, player()); }
    void subscribe() {
        GSubInfo sub;
        sub.mediaBase = "http:///media/";
        sub.mediaTime = 1000;
        send("sub", toTree(sub));
    }
    // Starts the player and takes it under control: subscribed, on the first slide of the composition.
    void startFollowed() {
        startPlayer();
        ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
        subscribe();
        sendState(compositionState());
        ASSERT_TRUE(announces([](const GScreenInfo& s) { return s.slideNumber == 0 && s.seqrealm == 4242; }));
    }
    void sendState(GScreenState state, const std::string& playerID = "Mac") {
        state.seqrealm = 4242;
        state.seqclock = nextStamp();
        ScreenStates states{{playerID, std::move(state)}};
        send("state-update", toTree(states));
    }
    // Waits, while the player works, for an announcement whose screens satisfy `wanted`.
    ::testing::AssertionResult
    announcesScreens(const std::function<bool(const IdentifierMap<GScreenInfo>&)>& wanted) {
        return playerReaches([&] {
            for (const auto& message : controller->drain()) {
                const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                if (!ann)
                    continue;
                announcedHTTPPort = ann->node.http;
                announcedGuid = ann->node.guid;
                if (wanted(ann->node.screens))
                    return true;
            }
            return false;
        });
    }
    // Waits, while the player works, for an announcement whose screen "Mac" satisfies `wanted`.
    ::testing::AssertionResult announces(const std::function<bool(const GScreenInfo&)>& wanted,
                                         GScreenInfo* last = nullptr) {
        return announcesScreens([&](const IdentifierMap<GScreenInfo>& screens) {
            if (!screens.contains("Mac"))
                return false;
            if (last)
                *last = screens.at("Mac");
            return wanted(screens.at("Mac"));
        });
    }

    // Answers for media names besides the two pictures, set before the player asks; a test sets them
    // while the server may be answering an earlier player.
    class OtherMedia {
    public:
        using Answer = std::function<HTTPReply(const HTTPRequest&)>;
        struct Setting {
            OtherMedia& media;
            std::string name;
            void operator=(Answer answer) {
                std::lock_guard lock(media.mutex_);
                media.answers_[name] = std::move(answer);
            }
        };
        Setting operator[](std::string name) { return {*this, std::move(name)}; }
        std::optional<Answer> find(const std::string& name) {
            std::lock_guard lock(mutex_);
            auto found = answers_.find(name);
            return found == answers_.end() ? std::nullopt : std::optional(found->second);
        }

    private:
        std::mutex mutex_;
        std::map<std::string, Answer> answers_;
    };
    OtherMedia otherMedia;
    // Serves `count` stills of 16000 x 16000 pixels as "huge0.png", "huge1.png"..., counting the
    // requests for them in `hugeRequests`.
    void serveHugeStills(int count) {
        hugeStill = testing::hugePngPicture(30, 160, 60, 16000, 16000);
        for (int index = 0; index < count; ++index)
            otherMedia["huge" + std::to_string(index) + ".png"] = [this](const HTTPRequest&) -> HTTPReply {
                ++hugeRequests;
                return HTTPResponse(200, "image/png", hugeStill);
            };
    }
    // Serves a clip of four seconds as `name`; whether it does (not without ffmpeg to make it).
    bool serveClip(const std::string& name) {
        const auto clip =
            haveFFmpeg() ? sharedClip(name, "testsrc=duration=4:size=320x180:rate=25") : std::nullopt;
        if (!clip)
            return false;
        std::ifstream file(*clip, std::ios::binary);
        otherMedia[name] = [movie = std::string(std::istreambuf_iterator<char>(file), {})](
                               const HTTPRequest&) { return HTTPResponse(200, "video/quicktime", movie); };
        return true;
    }
    std::string hugeStill;
    std::atomic<int> hugeRequests{0};
    TemporaryFolder home;
    std::string picture = testing::pngPicture(Qt::red, 8, 8);
    std::atomic<int> mediaRequests{0};
    std::unique_ptr<HTTPServer> media;
    std::unique_ptr<PeerSocket> controller;
    bool mediaListening = false;
    std::uint16_t playerPort = 0;
    std::unique_ptr<QProcess> process;
    double nextStamp() { return stamps.next(); }
    ControllerStamps stamps;
    std::optional<std::uint16_t> announcedHTTPPort;
    std::optional<std::string> announcedGuid;
};

TEST_F(PlayerProgramTest, PlaysWhatItIsSentAndResumesItAfterARestart) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clips";
    // A show of video slides, each with a clip of its own: a player resuming on slide 2 that passed
    // by the first would show it loading its clip.
    const auto clip = sharedClip("resumed.mov", "testsrc=duration=2:size=64x36:rate=25").value();
    std::ifstream file(clip, std::ios::binary);
    const std::string movie(std::istreambuf_iterator<char>(file), {});
    std::vector<std::pair<std::string, LayerState>> slides;
    for (int slide = 1; slide <= 12; ++slide) {
        const std::string name = "clip" + std::to_string(slide) + ".mov";
        otherMedia[name] = [movie](const HTTPRequest&) {
            return HTTPResponse(200, "video/quicktime", movie);
        };
        slides.emplace_back("S" + std::to_string(slide),
                            LayerState{.name = "Clip", .kind = LayerKind::videoFile, .media = name});
    }
    startPlayer();
    GScreenInfo last;
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }, &last))
        << "announces itself";
    EXPECT_EQ(last.profile, "macPlayer");
    EXPECT_EQ(announcedHTTPPort, playerPort);

    subscribe();
    sendState(testing::pushedShow(slides));
    EXPECT_TRUE(announces(
        [](const GScreenInfo& s) { return s.slideNumber == 0 && s.isLoading == false && s.trackID == ""; },
        &last))
        << "slide " << last.slideNumber.value_or(-1);
    EXPECT_TRUE(playerReaches([&] { return mediaRequests.load() > 0; }))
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
    EXPECT_TRUE(playerReaches([&] { return persistedState().find("/blank") != std::string::npos; }));
    // Resumed after a quit and after a power cut alike: the first announcement of the resumed state
    // shows its slide, never the first one on the way there.
    for (const bool cut : {false, true}) {
        if (cut)
            killPlayer();
        else
            stopPlayer();
        startPlayer();
        ASSERT_TRUE(announces([&](const GScreenInfo& s) { return s.seqclock == stamps.last(); }, &last))
            << (cut ? "killed" : "stopped") << "; never announced the resumed state";
        EXPECT_EQ(last.slideNumber, 1) << (cut ? "killed" : "stopped") << "; the first announcement of the "
                                       << "resumed state names another slide";
        EXPECT_EQ(last.trackID, "/blank");
    }

    // A state that arrives just before a quit is written at the quit.
    GScreenState first;
    first.slideNumber = 1;
    sendState(first);
    ASSERT_TRUE(announces([](const GScreenInfo& s) { return s.slideNumber == 0; }, &last));
    stopPlayer();
    EXPECT_NE(persistedState().find(R"("slideNumber":1)"), std::string::npos) << persistedState();
}

// A player started while its gateway or HTTP port is still taken (by its old process, say) keeps
// trying: it tells the port it awaits in its log, once, and on its status page when that is up,
// and comes under control on its own once the port is free.
TEST_F(PlayerProgramTest, APlayerStartedWhileItsPortIsTakenComesUnderControlOnceItIsFree) {
    ASSERT_TRUE(mediaListening);
    // TCP first: the page requests of the UDP case leave the port in TIME_WAIT, which a holder cannot bind.
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const bool udp = type == SOCK_DGRAM;
        const std::string awaited = std::to_string(playerPort) + (udp ? " (UDP)" : " (TCP)");
        SCOPED_TRACE(awaited);
        auto holder = std::make_unique<PortHolder>(AF_INET, playerPort, type);
        ASSERT_TRUE(holder->holds());
        startPlayer();
        const auto linesWith = [&](const std::string& text) {
            std::size_t count = 0;
            const std::string log = playerLog();
            for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++count;
            return count;
        };
        ASSERT_TRUE(playerReaches([&] { return linesWith(awaited + " cannot be opened") > 0; }))
            << playerLog();
        if (udp) {
            ASSERT_TRUE(playerReaches([&] {
                auto page = rawHTTPRequest(playerPort, "GET", "/");
                return page && page->body.find(awaited + " cannot be opened") != std::string::npos;
            })) << "the status page says which port is awaited";
        } else {
            ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
            EXPECT_EQ(announcedHTTPPort, playerPort) << "announced while awaited";
        }

        holder.reset();
        if (udp) {
            controller->drain();
            int polls = 0;
            EXPECT_TRUE(playerReaches([&] {
                if (polls++ % 100 == 0)
                    send("scan", toTree(GScanInfo{}));
                return !controller->drain().empty();
            })) << "answers a scan";
        }
        EXPECT_TRUE(playerReaches([&] {
            auto page = rawHTTPRequest(playerPort, "GET", "/");
            return page && page->status == 200 && page->body.find("cannot be opened") == std::string::npos;
        })) << "serves its page";
        EXPECT_TRUE(playerReaches([&] { return linesWith(awaited + " is open") == 1; })) << playerLog();
        EXPECT_EQ(linesWith(awaited + " cannot be opened"), 1u) << "one line, not one a try";
        stopPlayer();
    }
}

// On a machine without IPv6 (its sockets refused) the player listens on IPv4 alone: its page answers
// and its log never says its port cannot be opened.
TEST_F(PlayerProgramTest, WithoutIPv6ThePlayerServesOnIPv4) {
    ASSERT_TRUE(mediaListening);
    childSetup = [] {
        if (!test::refuseSocketFamily(AF_INET6))
            ::_exit(97);
    };
    startPlayer();
    EXPECT_TRUE(playerReaches([&] {
        auto page = rawHTTPRequest(playerPort, "GET", "/");
        return page && page->status == 200;
    })) << "serves its page";
    EXPECT_EQ(playerLog().find("cannot be opened"), std::string::npos) << playerLog();
    stopPlayer();
}

// At a low descriptor limit, with more clients holding connections than the limit has room for, the
// player still answers its page and a gateway post and writes the states it is sent: its connections
// never take the descriptors its own files need.
TEST_F(PlayerProgramTest, AtItsDescriptorLimitThePlayerAnswersAndWritesItsState) {
    ASSERT_TRUE(mediaListening);
    childSetup = [] {
        const rlimit low{256, 256};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(97);
    };
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    std::vector<std::unique_ptr<RawHTTPConnection>> idle;
    for (int index = 0; index < 400; ++index) {
        idle.push_back(std::make_unique<RawHTTPConnection>("127.0.0.1", playerPort,
                                                           "127.0.0." + std::to_string(2 + index % 8)));
        if (index % 2 == 0)
            idle.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // Connections that have had no request yet keep their places a moment for it: a client told to come
    // back meanwhile asks again, as it was told it may.
    std::optional<RawHTTPResponse> page;
    EXPECT_TRUE(playerReaches([&] { return servedOrRefusedForGood(playerPort, "/", page); }));
    ASSERT_TRUE(page) << "the page went unanswered";
    EXPECT_EQ(page->status, 200);
    std::optional<RawHTTPResponse> scan;
    EXPECT_TRUE(playerReaches([&] {
        scan =
            rawHTTPRequest(playerPort, "POST", "/Gtandrel/scan",
                           "Content-Type: " + std::string(contentType(GTandrelCoder::json)) + "\r\n", "{}");
        return !scan || !(scan->status == 503 && scan->header("Retry-After"));
    }));
    ASSERT_TRUE(scan) << "the gateway post went unanswered";
    EXPECT_EQ(scan->status, 200);
    GScreenState state = compositionState();
    state.slideNumber = 2;
    state.trackID = "/blank";
    sendState(state);
    EXPECT_TRUE(playerReaches([&] { return persistedState().find("/blank") != std::string::npos; }))
        << playerLog();
    EXPECT_EQ(playerLog().find("Too many open files"), std::string::npos) << playerLog();
    idle.clear();
    stopPlayer();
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
            controller->send(floodDatagram(sent, nextStamp()), player());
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
    // A page of another site reaches none of the routes, also not through a name of its own pointed
    // at this machine.
    for (const char* method : {"GET", "POST"})
        for (const char* path : {"/", "/Gtandrel/state-update"})
            EXPECT_EQ(rawHTTPRequest(playerPort, method, path, "Host: evil.example:44188\r\n")->status, 403)
                << method << " " << path;

    for (const bool keptAlive : {false, true})
        for (const auto& head : malformedHeads("/"))
            expectOneRefusal(playerPort, "/", head, keptAlive);

    // What a controller pushes carries all the player has not confirmed: the composition too, which
    // the flood may have pushed out of the player's few waiting states before it was decoded.
    auto valid = compositionState();
    valid.slideNumber = 2;
    sendState(valid);
    EXPECT_TRUE(announces([](const GScreenInfo& s) { return s.slideNumber == 1; }))
        << "the next valid state applies";
}

// A neighbour that read the realm from an announcement sends one state stamped far ahead of the
// controller's clock, from its own address and from the controller's: neither is taken while the
// controller is heard, and the controller's next cue is.
TEST_F(PlayerProgramTest, AStateStampedFarAheadLocksNoCueOut) {
    ASSERT_TRUE(mediaListening);
    ASSERT_NO_FATAL_FAILURE(startFollowed());

    PeerSocket neighbour("127.0.0.3");
    GScreenState forged;
    forged.slideNumber = 2;
    forged.trackID = "/blank";
    forged.seqrealm = 4242;
    forged.seqclock = 1e15;
    // Two cues, to the composition's second slide and back to its first.
    for (std::int64_t slide : {2, 1}) {
        neighbour.send("state-update", toTree(ScreenStates{{"Mac", forged}}), player());
        send("state-update", toTree(ScreenStates{{"Mac", forged}}));
        GScreenState cue;
        cue.slideNumber = slide;
        sendState(cue);
        GScreenInfo last;
        EXPECT_TRUE(announces(
            [&](const GScreenInfo& s) { return s.seqclock == stamps.last() && s.slideNumber == slide - 1; },
            &last))
            << "the cue to slide " << slide << " was not taken; the player shows slide "
            << last.slideNumber.value_or(-1) << " stamped " << last.seqclock.value_or(0);
    }
}

// A neighbour sends states without a stamp, one with the realm the player announces but no clock,
// and one of its group message: the player that follows the controller shows none of them, nor keeps
// one in its state file, and the controller's next cue is taken.
TEST_F(PlayerProgramTest, AStrangersUnstampedStateMovesNoPlayerFollowingAController) {
    ASSERT_TRUE(mediaListening);
    ASSERT_NO_FATAL_FAILURE(startFollowed());
    ASSERT_TRUE(announcedGuid);

    PeerSocket neighbour("127.0.0.3");
    GScreenState unstamped;
    unstamped.slideNumber = 2;
    unstamped.trackID = "/stranger";
    unstamped.playing = true;
    GScreenState copiedRealm = unstamped;
    copiedRealm.seqrealm = 4242;
    neighbour.send("state-update", toTree(ScreenStates{{"Mac", unstamped}}), player());
    neighbour.send("state-update", toTree(ScreenStates{{"Mac", copiedRealm}}), player());
    neighbour.send("set-state",
                   toTree(std::vector<GMultiScreenState>{{{{*announcedGuid, {"Mac"}}}, unstamped}}),
                   player());
    // Answered once each is handled; the next two announcements come after what it applied.
    std::size_t answers = 0;
    ASSERT_TRUE(playerReaches([&] { return (answers += neighbour.drain().size()) >= 3; }));
    GScreenInfo last;
    for (int announcement = 0; announcement < 2; ++announcement)
        ASSERT_TRUE(announces([](const GScreenInfo&) { return true; }, &last));
    EXPECT_EQ(last.slideNumber, 0) << "moved by a stranger";
    EXPECT_EQ(last.seqrealm, 4242);

    GScreenState cue;
    cue.slideNumber = 2;
    sendState(cue);
    EXPECT_TRUE(
        announces([&](const GScreenInfo& s) { return s.seqclock == stamps.last() && s.slideNumber == 1; }));
    stopPlayer();
    const std::string persisted = persistedState();
    EXPECT_NE(persisted.find(R"("slideNumber":2)"), std::string::npos) << persisted;
    EXPECT_EQ(persisted.find("/stranger"), std::string::npos) << persisted;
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
    EXPECT_TRUE(playerReaches([&] { return stillReads.load() > 0; })) << "the still is read from its host";
    if (clip) {
        GScreenState second;
        second.slideNumber = 2;
        sendState(second);
        EXPECT_TRUE(announces(
            [](const GScreenInfo& s) {
                return s.slideNumber == 1 && s.isLoading == false && s.loadFailures->empty();
            },
            &last));
        EXPECT_TRUE(playerReaches([&] { return clipReads.load() > 0; })) << "the clip plays from its host";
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

TEST_F(PlayerProgramTest, ASlideWhoseVideoIsStillComingLoadsThenPlaysIt) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    const auto clip = sharedClip("late.mov", "testsrc=duration=2:size=64x36:rate=25").value();
    std::ifstream file(clip, std::ios::binary);
    // Shared with the server's threads, which may still ask after the test's end.
    auto arrival = std::make_shared<testing::HeldAnswers>(
        HTTPResponse(200, "video/quicktime", std::string(std::istreambuf_iterator<char>(file), {})));
    otherMedia["late.mov"] = [arrival](const HTTPRequest&) { return arrival->hold(); };
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    LayerState video = pictureLayer("late.mov");
    video.kind = LayerKind::videoFile;
    (*state.compstate->slide)["S2"].base = IdentifierMap<LayerState>{{"L1", video}};
    sendState(state);
    GScreenInfo last;
    ASSERT_TRUE(
        announces([](const GScreenInfo& s) { return s.slideNumber == 0 && s.isLoading == false; }, &last))
        << "slide 1 needs only its picture";

    GScreenState cue;
    cue.slideNumber = 2;
    sendState(cue);
    // Its first announcement of the cue already tells that it loads: the answer to the cue is sent
    // once the cue is taken.
    const double stamp = stamps.last();
    ASSERT_TRUE(announces([&](const GScreenInfo& s) { return s.seqclock >= stamp; }, &last));
    EXPECT_EQ(last.isLoading, true) << "at slide " << last.slideNumber.value_or(-1);
    EXPECT_EQ(last.slideNumber, 0);
    arrival->release();
    EXPECT_TRUE(announces(
        [](const GScreenInfo& s) {
            return s.slideNumber == 1 && s.isLoading == false && s.loadFailures && s.loadFailures->empty();
        },
        &last))
        << "loading " << last.isLoading.value_or(false) << " at slide " << last.slideNumber.value_or(-1);
}

// A screen linked before the controller's first subscription reaches its player gets its state
// first (states and notices are decoded apart): its media come from the state's sender at once, as
// the subscription would name them, never reported as having no server to come from meanwhile.
TEST_F(PlayerProgramTest, MediaOfAStateAheadOfTheFirstSubscriptionComeFromItsSender) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    sendState(compositionState());
    GScreenInfo last;
    bool everFailed = false;
    EXPECT_TRUE(announces(
        [&](const GScreenInfo& s) {
            everFailed = everFailed || (s.loadFailures && !s.loadFailures->empty());
            return s.slideNumber == 0 && s.isLoading == false && s.loadFailures && s.loadFailures->empty();
        },
        &last))
        << last.loadFailures.value_or(std::vector<std::string>{}).size() << " failures";
    EXPECT_FALSE(everFailed) << "a picture was reported failed before the subscription";
    EXPECT_GT(mediaRequests.load(), 0) << "the picture comes from the state's sender";
}

TEST_F(PlayerProgramTest, APlayerFetchingFromAHostThatTricklesEndsPromptlyWhenTerminated) {
    ASSERT_TRUE(mediaListening);
    // A byte every half second: the fetch never stalls, and fails for its rate only after 30 s.
    testing::TricklingHost trickling(std::chrono::milliseconds(500), 1'000'000);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    (*state.compstate->slide)["S1"].base =
        IdentifierMap<LayerState>{{"L1", pictureLayer(trickling.url("slow.png"))}};
    sendState(state);
    ASSERT_TRUE(playerReaches([&] { return trickling.openTransfers() > 0; }));
    process->terminate();
    // The usual bound, well within the time a transfer this slow takes to fail by itself (30 s):
    // a player that waits for the transfer to end does not get there.
    EXPECT_TRUE(eventually([&] {
        return process->state() == QProcess::NotRunning || process->waitForFinished(100);
    })) << "the player waits on the trickled still";
    EXPECT_TRUE(eventually([&] { return trickling.openTransfers() == 0; }));
}

// Whether a thread of process `pid` has the name `name`.
bool threadNamed(qint64 pid, const std::string& name) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string line;
        if (std::getline(std::ifstream(task.path() / "comm"), line) && line == name)
            return true;
    }
    return false;
}

// Asked to quit by any signal, the player ends with status 0 within the usual bound whatever is in
// flight: very large stills fetched from a fast host and being decoded, a still trickling in from a
// slow one, a clip, pages asked from many threads and a flood of states; also when the signal comes
// before it has started to run. Every time, each thread it started has ended as its main returns.
TEST_F(PlayerProgramTest, EndsCleanlyOnEverySignalWhateverIsInFlight) {
    ASSERT_TRUE(mediaListening);
    test::ThreadsLeftRecord threads(home.path() / "threads-left");
    threadsLeft = &threads;
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    serveHugeStills(4);
    serveClip("exit.mov");
    testing::TricklingHost trickling(std::chrono::milliseconds(500), 1'000'000);
    auto ended = [&] { return process->state() == QProcess::NotRunning || process->waitForFinished(100); };

    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(std::string("at once, ") + ::strsignal(signal));
        startPlayer();
        // As soon as the program takes the signal, long before it is ready to play.
        ASSERT_TRUE(playerReaches([&] { return catchesSignal(process->processId(), signal); }));
        ::kill(pid_t(process->processId()), signal);
        EXPECT_TRUE(eventually(ended));
        stopPlayer();
        EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
    }
    for (int round = 0; round < 2; ++round)
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + ::strsignal(signal));
            // Fetched afresh each round: what the last one downloaded is dropped from the cache.
            std::error_code ignored;
            std::filesystem::remove_all(home.path() / "cache" / "Lorvane Player", ignored);
            hugeRequests = 0;
            startPlayer();
            ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
            subscribe();
            GScreenState state = compositionState();
            auto& first = (*state.compstate->slide)["S1"];
            first.bases = OrderedSet<std::string>{"L1", "L2", "L3", "L4", "L5"};
            first.base = IdentifierMap<LayerState>{{"L1", pictureLayer("huge0.png")},
                                                   {"L2", pictureLayer("huge1.png")},
                                                   {"L3", pictureLayer("huge2.png")},
                                                   {"L4", pictureLayer("huge3.png")},
                                                   {"L5", pictureLayer(trickling.url("slow.png"))}};
            LayerState video = pictureLayer("exit.mov");
            video.kind = LayerKind::videoFile;
            (*state.compstate->slide)["S2"].base = IdentifierMap<LayerState>{{"L1", video}};
            sendState(state);
            // The flood comes once the stills are asked for: it would push the composition out of
            // the player's bounded queue.
            ASSERT_TRUE(playerReaches([&] { return hugeRequests >= 2 && trickling.openTransfers() > 0; }))
                << hugeRequests << " requests of the large stills, " << trickling.openTransfers()
                << " open transfers of the trickled one (" << trickling.acceptedTransfers() << " accepted)";
            std::atomic<bool> stopping{false};
            std::atomic<int> pages{0};
            std::vector<std::thread> clients;
            for (int index = 0; index < 6; ++index)
                clients.emplace_back([&] {
                    while (!stopping)
                        if (rawHTTPRequest(playerPort, "GET", "/"))
                            ++pages;
                });
            // The next round's states must be newer than the flood's, which the player keeps.
            clients.emplace_back([&] {
                for (long sent = 0; !stopping; ++sent)
                    controller->send(floodDatagram(sent, nextStamp()), player());
            });
            const bool busy = bool(playerReaches([&] { return pages > 20; }));
            ::kill(pid_t(process->processId()), signal);
            EXPECT_TRUE(eventually(ended)) << "the player waits on its work";
            stopping = true;
            for (auto& client : clients)
                client.join();
            EXPECT_TRUE(busy) << "the status page did not answer";
            stopPlayer();
            EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
        }
}

// A signal at any moment of its start, from its very first (a seeded moment of the CPU time it has
// spent), ends the player by its own quit with status 0, headless or making its windows.
TEST_F(PlayerProgramTest, ASignalAtAnyMomentOfItsStartEndsItByItsOwnQuit) {
    VirtualDisplay screen(QStringLiteral("1280x800x24"));
    ASSERT_FALSE(screen.name().isEmpty()) << "Xvfb did not start";
    for (const std::uint32_t seed : testSeeds({std::random_device{}()})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        holdSignalsAtStart = true;
        const int quits[] = {SIGTERM, SIGINT, SIGHUP};
        for (int round = 0; round < 6; ++round) {
            const int signal = quits[round % 3];
            const bool windowed = round % 2 == 1;
            const long long moment = std::uniform_int_distribution<long long>(0, 150)(random);
            SCOPED_TRACE(std::string(::strsignal(signal)) + (windowed ? " with windows" : " headless") +
                         " after " + std::to_string(moment) + " ticks");
            startPlayer(windowed ? &screen : nullptr);
            // Its start ends once it serves on its port.
            ASSERT_TRUE(programSpent(*process, moment,
                                     [&] { return RawHTTPConnection("127.0.0.1", playerPort).connected(); }));
            ::kill(pid_t(process->processId()), signal);
            EXPECT_TRUE(programEndedCleanly(*process));
            forgetPlayer();
        }
    }
}

// Its display lost at any moment, from before the player connects to it, through its start, to while
// very large stills it was sent wait for the memory the decode of one of them holds, the player ends
// as a lost display ends it: status 1, never by a signal, promptly (its end wakes what waits for
// decode memory), to while a clip plays, with every thread it started ended and nothing
// half-downloaded left. The display is killed or terminated at seeded moments of its start (the CPU
// time it has spent).
TEST_F(PlayerProgramTest, LosingItsDisplayAtAnyMomentEndsItAsItsLossDoes) {
    ASSERT_TRUE(mediaListening);
    test::ThreadsLeftRecord threads(home.path() / "threads-left");
    threadsLeft = &threads;
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    serveHugeStills(3);
    const bool clip = serveClip("lost.mov");
    for (const std::uint32_t seed : testSeeds({std::random_device{}()})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        constexpr long long beforeItStarts = -1, whileStillsWaitForMemory = -2, whileAClipPlays = -3;
        std::vector<long long> moments{beforeItStarts, whileStillsWaitForMemory, whileStillsWaitForMemory};
        if (clip)
            moments.insert(moments.end(), {whileAClipPlays, whileAClipPlays});
        for (int round = 0; round < 5; ++round)
            moments.push_back(std::uniform_int_distribution<long long>(0, 150)(random));
        const auto cache = home.path() / "cache" / "Lorvane Player";
        for (std::size_t round = 0; round < moments.size(); ++round) {
            const long long moment = moments[round];
            const bool killed = round % 2 == 0;
            SCOPED_TRACE((moment == beforeItStarts             ? std::string("before it starts")
                          : moment == whileStillsWaitForMemory ? std::string("while stills wait for memory")
                          : moment == whileAClipPlays          ? std::string("while a clip plays")
                                                      : "after " + std::to_string(moment) + " ticks") +
                         (killed ? ", X killed" : ", X terminated"));
            // Fetched afresh each round: what the last one downloaded is dropped from the cache.
            std::error_code ignored;
            std::filesystem::remove_all(cache, ignored);
            hugeRequests = 0;
            VirtualDisplay display(QStringLiteral("640x480x24"));
            ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
            auto loseDisplay = [&] { killed ? display.kill() : display.end(); };
            if (moment == beforeItStarts)
                loseDisplay();
            startPlayer(&display);
            if (moment == whileStillsWaitForMemory) {
                ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
                subscribe();
                GScreenState state = compositionState();
                auto& first = (*state.compstate->slide)["S1"];
                first.bases = OrderedSet<std::string>{"L1", "L2", "L3"};
                first.base = IdentifierMap<LayerState>{{"L1", pictureLayer("huge0.png")},
                                                       {"L2", pictureLayer("huge1.png")},
                                                       {"L3", pictureLayer("huge2.png")}};
                sendState(state);
                // All three fetched, and one of them being decoded: the others wait for its memory.
                ASSERT_TRUE(playerReaches([&] {
                    return hugeRequests >= 3 && residentBytes(process->processId()) >= (512ll << 20);
                })) << hugeRequests
                    << " requests, " << (residentBytes(process->processId()) >> 20) << " MB held";
                loseDisplay();
            } else if (moment == whileAClipPlays) {
                ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
                subscribe();
                GScreenState state = compositionState();
                (*state.compstate->slide)["S1"].base = IdentifierMap<LayerState>{
                    {"L1", LayerState{.name = "Clip", .kind = LayerKind::videoFile, .media = "lost.mov"}}};
                sendState(state);
                // Its pictures decoded on a thread of their own.
                ASSERT_TRUE(
                    playerReaches([&] { return threadNamed(process->processId(), "Clip decoding"); }));
                loseDisplay();
            } else if (moment >= 0) {
                ASSERT_TRUE(programSpent(*process, moment, [&] {
                    return RawHTTPConnection("127.0.0.1", playerPort).connected();
                }));
                loseDisplay();
            }
            EXPECT_TRUE(endedAsItsDisplayLoss(*process));
            forgetPlayer();
            EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
            std::vector<std::string> unfinished;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, ignored))
                if (entry.path().filename().string().starts_with(".download-"))
                    unfinished.push_back(entry.path().string());
            EXPECT_EQ(unfinished, std::vector<std::string>());
        }
    }
}

// Only a display that cannot be connected to ends a program as the display's loss does: another of
// Qt's fatal errors (a platform it has no plugin for) still aborts either program, with its message.
TEST_F(PlayerProgramTest, EveryOtherFatalErrorStillAbortsWithItsMessage) {
    for (const char* program : {TANDREL_PLAYER, SCENE_TANDREL}) {
        SCOPED_TRACE(program);
        QProcess process;
        auto environment = test::playerEnvironment(QString::fromStdString(home.path().string()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nosuchplatform"));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        process.start(QString::fromLatin1(program), {});
        ASSERT_TRUE(process.waitForStarted());
        ASSERT_TRUE(eventually([&] { return process.waitForFinished(100); }));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        const QString said = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(said.contains(QStringLiteral("Could not find the Qt platform plugin \"nosuchplatform\"")))
            << said.toStdString();
    }
}

// Gateway posts of one sender held in its turns (behind the one being decoded) outlive the player's
// server when the player is told to end meanwhile: it ends cleanly (under the address sanitizer,
// nothing of the stopped server is touched after it has gone).
TEST_F(PlayerProgramTest, GatewayPostsWaitingTheirTurnOutliveTheServerAtTheEnd) {
    ASSERT_TRUE(mediaListening);
    const std::string scan = R"({"list":[)" + std::string(1u << 20, ' ') + "]}";
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        startPlayer();
        ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
        std::atomic<bool> stopping{false};
        std::atomic<int> answered{0};
        std::vector<std::thread> senders;
        for (int index = 0; index < 6; ++index)
            senders.emplace_back([&] {
                while (!stopping) {
                    RawHTTPConnection post("127.0.0.1", playerPort, {}, 5);
                    if (!post.send("POST /Gtandrel/scan HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                   "application/json\r\nContent-Length: " +
                                   std::to_string(scan.size()) + "\r\n\r\n" + scan))
                        continue;
                    if (post.receive())
                        ++answered;
                }
            });
        const bool busy = bool(playerReaches([&] { return answered > 6; }));
        ::kill(pid_t(process->processId()), signal);
        EXPECT_TRUE(playerReaches(
            [&] { return process->state() == QProcess::NotRunning || process->waitForFinished(100); }));
        stopping = true;
        for (auto& sender : senders)
            sender.join();
        EXPECT_TRUE(busy) << "the posts were never answered";
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
        forgetPlayer();
    }
}

// Whatever read its output goes away after the first line, as `head -n 1` does: what it writes from
// then on is lost, and it goes on to take states, report their failures, and end with status 0.
TEST_F(PlayerProgramTest, PlaysOnAndEndsCleanlyOnceWhatReadItsOutputIsGone) {
    ASSERT_TRUE(mediaListening);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    outputPipe = OutputPipe{ends[0], ends[1]};
    startPlayer();
    ::close(ends[1]);
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    ::close(ends[0]);
    subscribe();
    // Refused, with a line in its log; then a slide whose picture cannot be fetched, with more.
    const Bytes broken{'{', '"'};
    controller->send(datagramBytes("state-update", GTandrelCoder::json, broken), player());
    GScreenState state = compositionState();
    (*state.compstate->slide)["S1"].base = IdentifierMap<LayerState>{{"L1", pictureLayer("missing.png")}};
    sendState(state);
    EXPECT_TRUE(announces([](const GScreenInfo& screen) {
        return screen.slideNumber == 0 && screen.loadFailures && !screen.loadFailures->empty();
    }));
    // Terminated, it must end with status 0 (a death by SIGPIPE fails here too).
    stopPlayer();
}

// Terminated just after the slide changed, on a show whose every clip fails to open, the player ends
// with status 0 each time: what the last change left posted ends with the program, never after it.
TEST_F(PlayerProgramTest, EndsCleanlyWhileSlidesChangeAndEveryClipFails) {
    ASSERT_TRUE(mediaListening);
    constexpr int slideCount = 4;
    GScreenState state = compositionState();
    state.compstate->items.emplace();
    state.compstate->slide.emplace();
    for (int slide = 1; slide <= slideCount; ++slide) {
        const std::string id = "S" + std::to_string(slide), clip = "broken" + std::to_string(slide) + ".mov";
        otherMedia[clip] = [](const HTTPRequest&) -> HTTPReply {
            return HTTPResponse(200, "video/quicktime", std::string(4096, 'x'));
        };
        state.compstate->items->insert(ItemID{id, std::nullopt});
        LayerState video = pictureLayer(clip);
        video.kind = LayerKind::videoFile;
        (*state.compstate->slide)[id].bases = OrderedSet<std::string>{"L1"};
        (*state.compstate->slide)[id].base = IdentifierMap<LayerState>{{"L1", video}};
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        startPlayer();
        ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
        subscribe();
        state.slideNumber = 1;
        sendState(state);
        ASSERT_TRUE(announces(
            [](const GScreenInfo& screen) { return screen.loadFailures && !screen.loadFailures->empty(); }));
        // The slide changes until the player has ended; the signal comes while it changes.
        std::atomic<bool> ending{false};
        std::atomic<long> changes{0};
        std::thread changing([&] {
            for (long change = 1; !ending; change = ++changes) {
                char payload[128];
                const int length = std::snprintf(
                    payload, sizeof payload, R"({"Mac":{"slideNumber":%ld,"seqrealm":4242,"seqclock":%.3f}})",
                    1 + change % slideCount, nextStamp());
                controller->send(
                    datagramBytes("state-update", GTandrelCoder::json, Bytes(payload, payload + length)),
                    player());
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE(playerReaches([&] { return changes > 200 + 100 * round; }));
        ::kill(pid_t(process->processId()), SIGTERM);
        EXPECT_TRUE(programEndedCleanly(*process));
        ending = true;
        changing.join();
        EXPECT_EQ(playerLog().find("Precondition failed"), std::string::npos);
        stopPlayer();
    }
}

TEST_F(PlayerProgramTest, MediaThatCannotBeFetchedAreReportedForEverySlide) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    auto& slides = *state.compstate->slide;
    for (const char* slide : {"S3", "S4"}) {
        state.compstate->items->insert(ItemID{slide, std::nullopt});
        LayerState missing = pictureLayer(std::string("missing-") + slide + ".png");
        missing.name = std::string("Missing ") + slide;
        slides[slide].bases = OrderedSet<std::string>{"L1"};
        slides[slide].base = IdentifierMap<LayerState>{{"L1", missing}};
    }
    sendState(state);
    GScreenInfo last;
    const std::vector<std::string> failures{"Missing S3", "Missing S4"};
    EXPECT_TRUE(announces(
        [&](const GScreenInfo& s) { return s.slideNumber == 0 && s.loadFailures == failures; }, &last))
        << last.loadFailures.value_or(std::vector<std::string>{}).size() << " failures at slide "
        << last.slideNumber.value_or(-1);
}

TEST_F(PlayerProgramTest, AnUnreachableStreamAClipCutShortAndAnUndecodablePictureAreReportedOnceTheyPlay) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip";
    const auto clip = sharedClip("cut.mp4", "testsrc=duration=6:size=64x36:rate=25",
                                 "-c:v libx264 -g 10 -movflags +faststart")
                          .value();
    std::string bytes;
    {
        std::ifstream file(clip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    bytes.resize(bytes.size() / 2);
    otherMedia["cut.mp4"] = [bytes](const HTTPRequest&) { return HTTPResponse(200, "video/mp4", bytes); };
    // A port of this machine nothing listens on any more.
    const std::uint16_t closed = PortHolder(AF_INET).port;
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    LayerState stream = pictureLayer("http://127.0.0.1:" + std::to_string(closed) + "/x.mp4");
    stream.kind = LayerKind::videoStream;
    stream.name = "Unreachable stream";
    LayerState cut = pictureLayer("cut.mp4");
    cut.kind = LayerKind::videoFile;
    cut.name = "Cut clip";
    (*state.compstate->slide)["S1"].base = IdentifierMap<LayerState>{{"L1", stream}};
    (*state.compstate->slide)["S2"].base = IdentifierMap<LayerState>{{"L1", cut}};
    // A JPEG whose data is not a picture.
    otherMedia["broken.jpg"] = [](const HTTPRequest&) {
        return HTTPResponse(200, "image/jpeg", std::string("\xff\xd8\xff\xe0 not a picture at all"));
    };
    LayerState broken = pictureLayer("broken.jpg");
    broken.name = "Broken picture";
    state.compstate->items->insert(ItemID{"S3", std::nullopt});
    (*state.compstate->slide)["S3"].bases = OrderedSet<std::string>{"L1"};
    (*state.compstate->slide)["S3"].base = IdentifierMap<LayerState>{{"L1", broken}};
    sendState(state);
    GScreenInfo last;
    // Each is listed once it played; a neighbour made ready may be listed sooner (the broken
    // picture fails as it is read ahead of its slide), as it is known by then.
    const auto failed = [&](std::int64_t slide, std::vector<std::string> failures) {
        return announces(
            [&](const GScreenInfo& s) {
                const auto listed = s.loadFailures.value_or(std::vector<std::string>{});
                return s.slideNumber == slide && s.isLoading == false &&
                       std::all_of(failures.begin(), failures.end(), [&](const std::string& name) {
                           return std::find(listed.begin(), listed.end(), name) != listed.end();
                       });
            },
            &last);
    };
    EXPECT_TRUE(failed(0, {"Unreachable stream"}))
        << last.loadFailures.value_or(std::vector<std::string>{}).size() << " failures at slide "
        << last.slideNumber.value_or(-1);
    GScreenState second;
    second.slideNumber = 2;
    sendState(second);
    EXPECT_TRUE(failed(1, {"Unreachable stream", "Cut clip"}))
        << last.loadFailures.value_or(std::vector<std::string>{}).size() << " failures at slide "
        << last.slideNumber.value_or(-1);
    GScreenState third;
    third.slideNumber = 3;
    sendState(third);
    EXPECT_TRUE(failed(2, {"Unreachable stream", "Cut clip", "Broken picture"}))
        << last.loadFailures.value_or(std::vector<std::string>{}).size() << " failures at slide "
        << last.slideNumber.value_or(-1);
}

// A live stream whose host goes away (its connections cut, new ones refused) for seconds to more
// than a minute at seeded moments, while the operator moves between its slides and a still's and
// sends the show again or a new one with the same stream: each time, once the host is back, the
// stream is on the screen of the drawing player within the bound, and no longer reported failed.
// The player's longest pause between tries is cut to two seconds, so that the bound is short.
TEST_F(PlayerProgramTest, ALiveStreamIsOnScreenSoonAfterItsHostIsBackHoweverLongItWasAway) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the stream";
    constexpr double streamSeconds = 1800;
    const auto clip = sharedClip("live-green.ts", "color=c=0x00c000:size=160x90:rate=10:duration=1800",
                                 "-c:v mpeg2video -g 10 -f mpegts");
    ASSERT_TRUE(clip) << "ffmpeg made no stream";
    std::ifstream file(*clip, std::ios::binary);
    testing::LiveStreamHost host(std::string(std::istreambuf_iterator<char>(file), {}), streamSeconds);
    ASSERT_TRUE(host.comeBack());
    VirtualDisplay display("320x180x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    startPlayer(&display, {QStringLiteral("-FileTransferLongestRetryPause"), QStringLiteral("2")});
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();

    // Slides 1 and 3 show the stream, slide 2 a red still; `name` tells a new show from the last.
    const auto show = [&](const std::string& name) {
        LayerState live = pictureLayer(host.url());
        live.kind = LayerKind::videoStream;
        live.name = "Live";
        return testing::pushedShow(
            {{name + "1", live}, {name + "2", pictureLayer("red.png")}, {name + "3", live}});
    };
    const auto moveTo = [&](int slide) {
        GScreenState state;
        state.slideNumber = slide;
        sendState(state);
    };
    GScreenInfo last;
    const auto streamShown = [&] {
        const QImage shown = displayPicture(display.name());
        const QColor centre = shown.isNull() ? QColor() : shown.pixelColor(160, 90);
        for (const auto& message : controller->drain())
            if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                ann && ann->node.screens.contains("Mac"))
                last = ann->node.screens.at("Mac");
        return centre.green() > 120 && centre.red() < 80 && centre.blue() < 80 &&
               last.loadFailures.value_or(std::vector<std::string>{}).empty();
    };
    const auto seen = [&] {
        return "slide " + std::to_string(last.slideNumber.value_or(-1)) + ", " +
               std::to_string(last.loadFailures.value_or(std::vector<std::string>{}).size()) + " failed, " +
               std::to_string(host.requests()) + " requests for the stream";
    };
    sendState(show("S"));
    ASSERT_TRUE(playerReaches(streamShown)) << seen();

    for (const std::uint32_t seed : testSeeds({1})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Each run has one outage past a minute among shorter ones.
        const int longOne = std::uniform_int_distribution<int>(0, 3)(random);
        for (int outage = 0; outage < 4; ++outage) {
            const int seconds = outage == longOne ? std::uniform_int_distribution<int>(62, 80)(random)
                                                  : std::uniform_int_distribution<int>(1, 25)(random);
            SCOPED_TRACE("outage " + std::to_string(outage) + " of " + std::to_string(seconds) + " s");
            host.goAway();
            // The operator's doings while it is away, each at a seeded moment of the outage.
            const auto start = std::chrono::steady_clock::now();
            std::vector<int> moments(3);
            for (int& moment : moments)
                moment = std::uniform_int_distribution<int>(0, seconds * 1000)(random);
            std::sort(moments.begin(), moments.end());
            const auto anySlide = [&] { return std::uniform_int_distribution<int>(1, 3)(random); };
            for (const int moment : moments) {
                // The outage's length is what is tested: the host stays away for it, whatever the player
                // does.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(moment));
                switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                case 0:
                    moveTo(anySlide());
                    break;
                case 1: { // the show again, whole
                    GScreenState again = show("S");
                    again.slideNumber = anySlide();
                    sendState(again);
                    break;
                }
                case 2: { // a new show with the same stream
                    GScreenState fresh = show("N" + std::to_string(outage) + "-");
                    fresh.slideNumber = anySlide();
                    sendState(fresh);
                    break;
                }
                default:
                    break;
                }
            }
            std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
            // Back on a slide of the stream, before the host comes back or just after.
            const bool moveAfter = std::uniform_int_distribution<int>(0, 1)(random) == 1;
            const int streamSlide = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 1 : 3;
            if (!moveAfter)
                moveTo(streamSlide);
            ASSERT_TRUE(host.comeBack());
            if (moveAfter)
                moveTo(streamSlide);
            EXPECT_TRUE(eventually(streamShown)) << seen();
        }
    }
    stopPlayer(); // before its display goes
}

// A live stream whose clock jumps and whose key pictures lie far apart plays on; one that cannot be
// followed is reported and opened anew. The stream's pictures grow brighter with the time they were
// recorded at, so that the screen tells which one shows. It is joined just after a key picture, and
// its next one comes a seeded 15 to 25 s later: until then its data comes with no picture that can be
// decoded, and is followed. Its packets after that key are stamped off, one picture or from there on,
// at seeded moments by seconds to hours ahead or back; then its encoder starts over under other
// stream numbers, which the stream as opened never carries. The drawing player shows its pictures
// from that key on at the pace they were recorded at, neither standing nor rushing ahead, until that
// restart; then it reports the stream failed and opens it again, and its pictures move once more.
TEST_F(PlayerProgramTest, ALiveStreamPlaysOnOverItsJumpsAndOneThatCannotBeFollowedIsReportedAndReloaded) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the stream";
    constexpr double afterKey = 8;    // seconds of rising pictures after the far key picture
    constexpr double brightening = 6; // luma steps a second
    constexpr double restartedSeconds = 30;
    const auto restarted = sharedClip("live-restarted.ts", "color=c=0x0000c0:size=160x90:rate=10:duration=30",
                                      "-c:v mpeg2video -g 10 -f mpegts -mpegts_service_id 2 "
                                      "-mpegts_pmt_start_pid 0x1200 -mpegts_start_pid 0x300");
    ASSERT_TRUE(restarted) << "ffmpeg made no stream";
    VirtualDisplay display("320x180x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    startPlayer(&display);
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();

    // Seed 1 puts the far key picture 19 s on, more than the wait for a picture that does not come
    // after the host's first seconds at once.
    for (const std::uint32_t seed : testSeeds({1})) {
        std::mt19937 random(seed);
        const int keysApart = std::uniform_int_distribution(15, 25)(random);
        const double recorded = keysApart + afterKey;
        const auto rising =
            sharedClip("live-rising-" + std::to_string(keysApart) + ".ts",
                       "nullsrc=size=160x90:rate=10:duration=" + std::to_string(recorded) +
                           ",geq=lum='30+6*T':cb=128:cr=128",
                       "-c:v libx264 -preset veryfast -bf 0 -g 1000 -sc_threshold 0 -force_key_frames 0," +
                           std::to_string(keysApart) + " -f mpegts");
        ASSERT_TRUE(rising) << "ffmpeg made no stream";
        TemporaryFolder folder(rising->parent_path());
        const auto damaged = folder.path() / "live.ts";
        std::filesystem::copy_file(*rising, damaged);
        std::string damage = "seed " + std::to_string(seed) + ":";
        for (int jump = 0; jump < 2; ++jump) {
            const int picture =
                std::uniform_int_distribution(10 * keysApart + 10, 10 * int(recorded) - 20)(random);
            const bool lasting = std::bernoulli_distribution(0.5)(random);
            const double seconds =
                (std::bernoulli_distribution(0.5)(random) ? -1 : 1) *
                std::exp(std::uniform_real_distribution(std::log(1.5), std::log(7200.0))(random));
            ASSERT_TRUE(lasting ? shiftTransportStreamFrom(damaged, picture, seconds)
                                : shiftTransportStreamPicture(damaged, picture, seconds));
            damage += " picture " + std::to_string(picture) + (lasting ? " on" : "") + " moved " +
                      std::to_string(seconds) + " s;";
        }
        SCOPED_TRACE(damage + " key pictures " + std::to_string(keysApart) + " s apart");
        std::ifstream restartedFile(*restarted, std::ios::binary);
        testing::LiveStreamHost host(
            {{transportStreamFromPicture(damaged, 1), recorded - 0.1},
             {std::string(std::istreambuf_iterator<char>(restartedFile), {}), restartedSeconds}});
        ASSERT_TRUE(host.comeBack());
        LayerState live = pictureLayer(host.url());
        live.kind = LayerKind::videoStream;
        // A name of its own: the layer of the seed before is reported failed once its host has gone.
        live.name = "Live " + std::to_string(seed);
        sendState(testing::pushedShow({{"L" + std::to_string(seed), live}}));

        // What the screen shows: the time a rising picture was recorded at, none for anything else.
        using Clock = std::chrono::steady_clock;
        QImage shown;
        GScreenInfo last;
        bool reported = false;
        std::optional<double> lastLook;
        // When the last screenshot began and ended: the picture it shows was on screen in between.
        auto lookedAt = Clock::now() - std::chrono::seconds(1);
        auto lookEnded = lookedAt;
        auto subscribed = Clock::now();
        // A look a tenth of a second, so that the screenshots take little from the player. The
        // subscription is renewed as a controller renews it, so that each change is announced.
        const auto look = [&]() -> std::optional<double> {
            if (Clock::now() - lookedAt < std::chrono::milliseconds(100))
                return lastLook;
            if (Clock::now() - subscribed > std::chrono::seconds(1)) {
                subscribe();
                subscribed = Clock::now();
            }
            for (const auto& message : controller->drain())
                if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                    ann && ann->node.screens.contains("Mac")) {
                    last = ann->node.screens.at("Mac");
                    const auto failures = last.loadFailures.value_or(std::vector<std::string>{});
                    reported =
                        reported || std::find(failures.begin(), failures.end(), live.name) != failures.end();
                }
            lookedAt = Clock::now();
            shown = displayPicture(display.name());
            lookEnded = Clock::now();
            // Away from the middle, where a layer waiting for its media writes its name.
            const QColor sample = shown.isNull() ? QColor() : shown.pixelColor(60, 150);
            if (!sample.isValid() || std::abs(sample.red() - sample.blue()) > 12 || sample.green() < 20)
                return lastLook = std::nullopt;
            const double luma = 16 + sample.green() * 219.0 / 255;
            return lastLook = (luma - 30) / brightening;
        };
        const auto seen = [&] {
            return std::to_string(host.requests()) + " requests for the stream, " +
                   std::to_string(last.loadFailures.value_or(std::vector<std::string>{}).size()) + " failed";
        };

        // Until the restart: each picture at the pace it was recorded at, from the first one seen.
        // Between the screenshots' starts and ends: the earliest and latest wall seconds less
        // recorded ones that the first picture seen allows.
        std::optional<std::pair<double, double>> shownFrom;
        double latest = -1;
        std::vector<std::string> faults;
        const auto start = Clock::now();
        const auto seconds = [&](Clock::time_point at) {
            return std::chrono::duration<double>(at - start).count();
        };
        auto judged = lookedAt;
        // The stream of the seed before stays on screen until the player has taken this show: the
        // pictures are judged from the first look that shows none.
        bool cleared = false;
        const auto plays = [&] {
            const std::optional<double> time = look();
            cleared = cleared || !time;
            if (!time || !cleared || judged == lookedAt)
                return reported;
            judged = lookedAt;
            const double began = seconds(lookedAt), ended = seconds(lookEnded);
            if (!shownFrom)
                shownFrom = {began - *time, ended - *time};
            latest = std::max(latest, *time);
            if (*time > ended - shownFrom->first + 1.5)
                faults.push_back("rushed to " + std::to_string(*time) + " s when at most " +
                                 std::to_string(ended - shownFrom->first) + " s were due");
            if (latest < recorded - 1.5 && began - shownFrom->second - latest > 5)
                faults.push_back("stood at " + std::to_string(latest) + " s when " +
                                 std::to_string(began - shownFrom->second) + " s were due");
            return reported;
        };
        const ::testing::AssertionResult reportedAtAll = playerReaches(plays);
        EXPECT_TRUE(reportedAtAll) << "the stream that cannot be followed was never reported; " << seen();
        EXPECT_TRUE(faults.empty()) << faults.front() << " (of " << faults.size() << " faults); " << seen();
        EXPECT_GT(latest, recorded - 2)
            << "the pictures before the restart did not all show before it was reported";

        // Opened anew, its pictures move again and it is no longer reported. The last picture before
        // the restart may stay on screen until the reopened stream's first key picture comes; the
        // pictures are judged once it has gone.
        std::optional<double> movesFrom;
        bool gone = false;
        EXPECT_TRUE(reportedAtAll && playerReaches([&] {
                        const std::optional<double> time = look();
                        gone = gone || !time;
                        if (gone && time && *time < latest - 5 && !movesFrom)
                            movesFrom = *time;
                        return movesFrom && time && *time > *movesFrom + 2 &&
                               last.loadFailures.value_or(std::vector<std::string>{}).empty();
                    }))
            << seen();
        if (HasFailure()) {
            shown.save(test::testOutputPath(QStringLiteral("live-jumps.png")));
            break;
        }
    }
    stopPlayer(); // before its display goes
}

// A fault stays where it happened. A slide plays a clip whose pictures grow brighter with time,
// under a live stream and a still of another host, each in a box of its own. The stream's host and
// the still's fail and come back at seeded moments, one or both at once, the stream's host in a
// seeded way (gone, refusing clients, hanging, breaking off its stream), while the operator sends
// the same show again (the still's name and the stream's address changed, so that both must be
// fetched while their hosts are away) or moves to the next slide and back: the clip's pictures never step
// back or stall while the others fail, every announcement of a show whose still is asked for while its host
// is away lists the still loading or failed, once the hosts are back both layers are on screen again
// within the bound and no longer reported failed, and each opening of the stream (a reload, a new
// address, a return to its slide) asked its host once: no two of its connections came together.
TEST_F(PlayerProgramTest, AFailingLayerReloadsAloneWhileTheSlidesClipPlaysOn) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "no ffmpeg to make the clip and the stream";
    const auto rising = sharedClip("rising.mov", "nullsrc=size=160x90:rate=10:duration=150,"
                                                 "geq=lum='24+T*1.4':cb=128:cr=128");
    const auto live = sharedClip("live-green.ts", "color=c=0x00c000:size=160x90:rate=10:duration=1800",
                                 "-c:v mpeg2video -g 10 -f mpegts");
    ASSERT_TRUE(rising && live) << "ffmpeg made no clip";
    {
        std::ifstream file(*rising, std::ios::binary);
        otherMedia["rising.mov"] =
            [movie = std::string(std::istreambuf_iterator<char>(file), {})](const HTTPRequest&) {
                return HTTPResponse(200, "video/quicktime", movie);
            };
    }
    std::ifstream liveFile(*live, std::ios::binary);
    testing::LiveStreamHost streamHost(std::string(std::istreambuf_iterator<char>(liveFile), {}), 1800);
    ASSERT_TRUE(streamHost.comeBack());
    // The still's host: while away, every request fails.
    std::atomic<bool> stillAway{false};
    const std::string blue = testing::pngPicture(Qt::blue, 8, 8);
    HTTPRouter stillRoutes;
    stillRoutes.add("/:name", [&](const HTTPRequest&) -> HTTPReply {
        return stillAway ? HTTPResponse(500) : HTTPResponse(200, "image/png", blue);
    });
    HTTPServer stillHost(std::move(stillRoutes));
    const int stillPort = stillHost.listen("127.0.0.1", 0);
    ASSERT_GT(stillPort, 0);

    VirtualDisplay display("320x180x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    startPlayer(&display, {QStringLiteral("-FileTransferLongestRetryPause"), QStringLiteral("2")});
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();

    // Slide 1: the clip, the stream in the top right box and the still in the top left one; slide 2 a
    // red still.
    const auto show = [&](int stillNumber) {
        GScreenState state = testing::pushedShow(
            {{"S1", LayerState{.name = "Rising", .kind = LayerKind::videoFile, .media = "rising.mov"}},
             {"S2", pictureLayer("red.png")}});
        const auto boxed = [](std::string name, LayerKind kind, std::string media, LayerRect box) {
            return LayerState{.name = std::move(name),
                              .visibleOn = IdentifierMap<bool>{{"S1", true}},
                              .layout = LayerLayout::rectBox,
                              .rectBox = box,
                              .kind = kind,
                              .media = std::move(media)};
        };
        auto& composition = *state.compstate;
        composition.overlays = OrderedSet<std::string>{"Stream", "Still"};
        composition.overlay = IdentifierMap<LayerState>{
            // Each show's stream a new address of the host, so that it is opened while the host is away.
            {"Stream", boxed("Live", LayerKind::videoStream,
                             streamHost.url() + "?show=" + std::to_string(stillNumber), {-1, 0.25, 0, 1.7})},
            {"Still", boxed("Far still", LayerKind::imageFile,
                            "http://127.0.0.1:" + std::to_string(stillPort) + "/still-" +
                                std::to_string(stillNumber) + ".png",
                            {-1, -1.7, 0, -0.25})}};
        return state;
    };

    // The clip's brightness below the boxes and the highest since the last move. Its pictures are
    // judged by the clip time they show against the time due since it started (the earliest start
    // its pictures allow): a clip held or started over falls behind for good, while a screen the
    // machine draws late (a software renderer compiling the shader of a new set of layers, on a
    // loaded machine) shows stale pictures for a while and then the picture due. So a clip behind
    // by more than `behindBound` is a fault once it stays behind `staysBehind`, or at the end of an
    // outage once it has had that long to catch up.
    using Clock = std::chrono::steady_clock;
    QImage shown;
    int highest = -1;
    std::optional<Clock::time_point> startedBy;
    auto caughtUp = Clock::now();
    double behind = 0;
    constexpr double behindBound = 2;
    constexpr auto staysBehind = std::chrono::seconds(8);
    // The clip time at which a level first shows, and past which it no longer does (with a level's
    // rounding to spare): its luma is 24 + 1.4 a second, and a grey picture's green 1.164 × (luma − 16).
    const auto shownFrom = [](int level) { return ((level - 1.5) / 1.164 - 8) / 1.4; };
    const auto shownUntil = [](int level) { return ((level + 1.5) / 1.164 - 8) / 1.4; };
    std::vector<std::string> faults;
    std::optional<std::chrono::steady_clock::time_point> stillAwaySince;
    double stillShowStamp = 0; // of the show whose still is first asked for while its host is away
    bool onClipSlide = true;
    GScreenInfo last;
    const auto look = [&] {
        const auto lookedAt = Clock::now();
        shown = displayPicture(display.name());
        const auto now = Clock::now();
        const QColor clip = shown.isNull() ? QColor() : shown.pixelColor(160, 160);
        if (onClipSlide && clip.isValid()) {
            const int level = clip.green();
            if (highest >= 0 && level < highest - 12)
                faults.push_back("the clip stepped back from " + std::to_string(highest) + " to " +
                                 std::to_string(level));
            highest = std::max(highest, level);
            // Grey: the clip, not a title or another slide.
            if (level > 5 && std::abs(clip.red() - level) < 12 && std::abs(clip.blue() - level) < 12) {
                const auto start = now - std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(shownFrom(level)));
                startedBy = startedBy ? std::min(*startedBy, start) : start;
                behind = std::chrono::duration<double>(lookedAt - *startedBy).count() - shownUntil(level);
                if (behind <= behindBound)
                    caughtUp = now;
                else if (now - caughtUp > staysBehind) {
                    faults.push_back("the clip stayed " + std::to_string(behind) + " s behind for " +
                                     std::to_string(staysBehind.count()) + " s");
                    caughtUp = now;
                }
            }
        }
        const bool stillAwayLong = stillAwaySince && now - *stillAwaySince > std::chrono::seconds(5);
        for (const auto& message : controller->drain()) {
            const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
            if (!ann || !ann->node.screens.contains("Mac"))
                continue;
            last = ann->node.screens.at("Mac");
            const auto failures = last.loadFailures.value_or(std::vector<std::string>{});
            const auto lists = [&](const std::string& name) {
                return std::find(failures.begin(), failures.end(), name) != failures.end();
            };
            // A still first asked for while its host is away is loading or failed in every report
            // of its show, the first one too.
            const bool stillAsked = stillAwaySince && last.seqclock && *last.seqclock >= stillShowStamp;
            if (onClipSlide && last.slideNumber == 0 && (stillAwayLong || stillAsked) &&
                !lists("Far still") && !last.isLoading.value_or(false))
                faults.push_back("announced the still neither loading nor failed while its host was away");
        }
    };
    const auto colourAt = [&](int x, int y) { return shown.isNull() ? QColor() : shown.pixelColor(x, y); };
    const auto allBack = [&] {
        look();
        const QColor stream = colourAt(250, 40), still = colourAt(70, 40);
        return stream.green() > 120 && stream.red() < 80 && still.blue() > 160 && still.red() < 80 &&
               last.slideNumber == 0 && last.loadFailures.value_or(std::vector<std::string>{}).empty();
    };
    const auto watch = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            look();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    };
    const auto seen = [&] {
        std::string text = std::to_string(streamHost.requests()) + " requests for the stream, slide " +
                           std::to_string(last.slideNumber.value_or(-1)) + ", failed:";
        for (const auto& name : last.loadFailures.value_or(std::vector<std::string>{}))
            text += " " + name;
        for (const auto& fault : faults)
            text += "\n" + fault;
        return text;
    };

    // To the next slide and back to the clip's, which starts over on its way back: stepping back is
    // what the move does.
    const auto awayAndBack = [&] {
        GScreenState away;
        away.slideNumber = 2;
        onClipSlide = false;
        sendState(away);
        watch(std::chrono::milliseconds(1000));
        GScreenState back;
        back.slideNumber = 1;
        sendState(back);
        EXPECT_TRUE(playerReaches([&] {
            look();
            return last.slideNumber == 0;
        }));
        watch(std::chrono::milliseconds(1500));
        highest = -1;
        startedBy.reset();
        behind = 0;
        caughtUp = Clock::now();
        onClipSlide = true;
    };

    sendState(show(0));
    ASSERT_TRUE(playerReaches(allBack)) << seen();
    // Its pictures and its sound read one connection.
    EXPECT_EQ(streamHost.connections(), 1) << seen();
    // Every set of layers the outages show is shown once with all its layers up before the first
    // outage: a renderer without a GPU compiles a set's shaders at its first showing, a cost of the
    // slide and not of any fault, which holds every layer still for seconds on a loaded machine.
    awayAndBack();
    ASSERT_TRUE(playerReaches(allBack)) << seen();
    faults.clear();
    int stillNumber = 0;
    for (const std::uint32_t seed : testSeeds({1})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int outage = 0; outage < 3; ++outage) {
            const int which = std::uniform_int_distribution<int>(0, 2)(random); // stream, still, both
            const int seconds = std::uniform_int_distribution<int>(7, 12)(random);
            const int action = std::uniform_int_distribution<int>(0, 2)(random);
            // Gone, refusing, hanging, or breaking off within its first seconds.
            const int failing = std::uniform_int_distribution<int>(0, 3)(random);
            const auto cutAfter = std::uniform_int_distribution<std::size_t>(1, 2000)(random) * 188;
            SCOPED_TRACE("outage " + std::to_string(outage) + " of " + std::to_string(seconds) + " s, away " +
                         std::to_string(which) + ", action " + std::to_string(action) +
                         ", the stream failing " + std::to_string(failing) + " (cut after " +
                         std::to_string(cutAfter) + " bytes)");
            const auto start = std::chrono::steady_clock::now();
            if (which != 1) {
                using Answer = testing::LiveStreamHost::Answer;
                if (failing == 0)
                    streamHost.goAway();
                else
                    streamHost.answer(failing == 1   ? Answer::refuse
                                      : failing == 2 ? Answer::hang
                                                     : Answer::drop,
                                      cutAfter);
            }
            if (which != 0) {
                stillAway = true;
                stillAwaySince = start;
            }
            // The show again with another still, which must now be fetched from its host, and the
            // stream at another address: the clip plays on through it.
            sendState(show(++stillNumber));
            stillShowStamp = stamps.last();
            watch(std::chrono::milliseconds(2500));
            watch(std::chrono::milliseconds(std::uniform_int_distribution<int>(500, 3000)(random)));
            if (action == 1) {
                sendState(show(stillNumber)); // the same show again
                watch(std::chrono::milliseconds(2500));
            } else if (action == 2) {
                awayAndBack();
            }
            const auto until = start + std::chrono::seconds(seconds);
            if (std::chrono::steady_clock::now() < until)
                watch(std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now()));
            if (which != 1 && failing == 0)
                ASSERT_TRUE(streamHost.comeBack());
            streamHost.answer(testing::LiveStreamHost::Answer::stream);
            stillAway = false;
            stillAwaySince.reset();
            const auto back = std::chrono::steady_clock::now();
            EXPECT_TRUE(eventually(allBack)) << seen();
            EXPECT_LT(std::chrono::steady_clock::now() - back, std::chrono::seconds(15)) << seen();
            EXPECT_EQ(streamHost.mostInABurst(), 1) << "connections of one opening; " << seen();
            watch(std::chrono::milliseconds(1000));
            // Once all is back, the clip shows the time due, however late the screen was drawn.
            for (const auto catchUpBy = Clock::now() + staysBehind;
                 behind > behindBound && Clock::now() < catchUpBy;)
                watch(std::chrono::milliseconds(300));
            EXPECT_LE(behind, behindBound) << "the clip stayed behind its time; " << seen();
            EXPECT_TRUE(faults.empty()) << seen();
            faults.clear();
        }
    }
    shown.save(test::testOutputPath(QStringLiteral("failing-layer-alone.png")));
    stopPlayer(); // before its display goes
}

TEST_F(PlayerProgramTest, AStillOfEveryKindTheListsMakeAPicturePlays) {
    ASSERT_TRUE(mediaListening);
    if (!haveFFmpeg())
        GTEST_SKIP() << "ffmpeg makes the stills";
    TemporaryFolder made;
    GScreenState state = compositionState();
    CompositionState& composition = *state.compstate;
    composition.items.emplace();
    composition.slide.emplace();
    for (const std::string_view extension : stillImageExtensions) {
        const std::string kind(extension);
        const auto still = patternStill(made, kind);
        ASSERT_TRUE(still) << "no still of kind " << kind;
        std::ifstream file(still->file, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(file), {});
        otherMedia[still->file.filename().string()] = [bytes](const HTTPRequest&) {
            return HTTPResponse(200, "application/octet-stream", bytes);
        };
        LayerState layer = pictureLayer(still->file.filename().string());
        layer.name = "Still " + kind;
        SlideState slide;
        slide.name = kind;
        slide.bases = OrderedSet<std::string>{"L1"};
        slide.base = IdentifierMap<LayerState>{{"L1", layer}};
        composition.items->insert(ItemID{kind, std::nullopt});
        (*composition.slide)[kind] = std::move(slide);
    }
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    // An undecodable picture is reported as the slide that shows it plays, and stays reported.
    GScreenInfo last;
    for (std::int64_t slide = 0; slide < std::int64_t(stillImageExtensions.size()); ++slide) {
        state.slideNumber = slide + 1;
        sendState(state);
        EXPECT_TRUE(announces(
            [&](const GScreenInfo& s) { return s.slideNumber == slide && s.isLoading == false; }, &last))
            << "slide " << last.slideNumber.value_or(-1);
    }
    EXPECT_EQ(last.loadFailures.value_or(std::vector<std::string>{}), std::vector<std::string>{});
}

TEST_F(PlayerProgramTest, ADeeplyNestedPayloadIsRefusedAndThePlayerStillAnswers) {
    ASSERT_TRUE(mediaListening);
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));

    // The top-level object grows after its deep entry: a reader that copied entries as an object
    // grew recursed through all of it.
    constexpr std::size_t depth = 100'000;
    const std::string deep = R"({"zz":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"a":1})";
    PeerSocket attacker;
    for (GTandrelCoder coder : {GTandrelCoder::jsonLZMA, GTandrelCoder::jsonZlib, GTandrelCoder::jsonLZ4,
                                GTandrelCoder::jsonLZFSE}) {
        EncodedPayload payload = compressPayload(Bytes(deep.begin(), deep.end()), coder);
        ASSERT_EQ(payload.coder, coder);
        attacker.send(datagramBytes("scan", coder, payload.bytes), player());
    }
    const std::string json(contentType(GTandrelCoder::json));
    EXPECT_TRUE(rawHTTPRequest(playerPort, "POST", "/Gtandrel/scan", "Content-Type: " + json + "\r\n", deep))
        << "the post is answered";

    PeerSocket scanner;
    scanner.send("scan", Json::object(), player());
    EXPECT_TRUE(playerReaches([&] {
        for (const auto& message : scanner.drain())
            if (std::holds_alternative<GTandrelMessage::Ann>(message.payload))
                return true;
        return false;
    })) << "a scan after them is answered";
    EXPECT_EQ(process->state(), QProcess::Running);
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
    ASSERT_TRUE(playerReaches([&] { return leftovers().size() >= 2; }))
        << "persisted state and fetched media";

    EXPECT_EQ(rawHTTPRequest(playerPort, "GET", "/api/reset")->status, 400);
    // A form of another site posts with no Origin, but names its page in the Referer.
    EXPECT_EQ(
        rawHTTPRequest(playerPort, "POST", "/api/emptycache", "Referer: http://evil.example/\r\n")->status,
        403);
    EXPECT_EQ(leftovers().size(), 2u);
    auto answer = rawHTTPRequest(playerPort, "POST", "/api/reset");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"success":true})");
    EXPECT_TRUE(playerReaches([&] { return leftovers().empty(); }));
    EXPECT_TRUE(announces([](const GScreenInfo& s) { return !s.slideNumber; })) << "no slide after the reset";
    // An ordinary event, not an error.
    EXPECT_TRUE(playerReaches(
        [&] { return playerLog().find(".playback: Cleaned staging area") != std::string::npos; }));
    EXPECT_EQ(playerLog().find("ERROR .playback: Cleaned"), std::string::npos) << playerLog();
}

// The media cache on a volume frozen under a reset, by each of its doors in the seed's order (the
// two maintenance posts, and a state's command), beside a state write the volume holds too: the
// player takes and announces the states sent meanwhile, and after the thaw it shows the slide sent
// last, its media fetched anew into a cache that stays, nothing left of the folders removed. A
// start on the frozen volume resumes its state too.
TEST_F(PlayerProgramTest, AResetOnAFrozenCacheVolumeHoldsUpNoStateAndLeavesACacheThatStays) {
    ASSERT_TRUE(mediaListening);
    test::LoopVolume volume(32);
    if (!volume.mounted())
        GTEST_SKIP() << "no loop volume to freeze: " << volume.reason();
    // Only the player's own cache folder: what else keeps a cache there (the GL driver) stays off it.
    std::filesystem::create_directories(home.path() / "cache");
    std::filesystem::create_directory_symlink(volume.folder(), home.path() / "cache" / "Lorvane Player");
    const auto staging = volume.folder();
    const auto cached = staging / "Media-PersistentCache" / "red2.png";
    auto removedLeft = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(staging, error))
            if (entry.path().filename().string().starts_with("Media-Removed-"))
                return true;
        return false;
    };
    const auto showsSecondSlide = [](const GScreenInfo& s) {
        return s.slideNumber == 1 && s.isLoading == false && (!s.loadFailures || s.loadFailures->empty());
    };
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    for (const std::uint32_t seed : testSeeds({3})) {
        std::vector<std::string> doors{"/api/emptycache", "/api/reset", "/clearCacheAndReload"};
        std::shuffle(doors.begin(), doors.end(), std::mt19937(seed));
        for (const std::string& door : doors) {
            GScreenState show = compositionState();
            show.slideNumber = 2;
            sendState(show);
            ASSERT_TRUE(announces(showsSecondSlide)) << door << ", seed " << seed;
            ASSERT_TRUE(std::filesystem::exists(cached));
            const int fetched = mediaRequests;

            ASSERT_TRUE(volume.freeze()) << volume.reason();
            if (door.starts_with("/api/")) {
                const auto answer = rawHTTPRequest(playerPort, "POST", door);
                ASSERT_TRUE(answer && answer->status == 200) << door;
            } else {
                GScreenState command;
                command.run = std::set<std::string>{door};
                sendState(command);
            }
            // Its states go on while the cache's removal and the state's write wait for the thaw.
            for (const std::int64_t slide : {1, 2}) {
                GScreenState moved = compositionState();
                moved.slideNumber = slide;
                sendState(moved);
                ASSERT_TRUE(announces([&](const GScreenInfo& s) { return s.seqclock == stamps.last(); }))
                    << door << ", seed " << seed << ": a state was held up by the frozen cache volume";
            }
            EXPECT_TRUE(std::filesystem::exists(cached)) << door << ": the volume did not hold the removal";
            volume.thaw();
            EXPECT_TRUE(announces(showsSecondSlide))
                << door << ", seed " << seed << ": the slide sent last is not shown after the thaw";
            EXPECT_TRUE(playerReaches([&] { return !removedLeft() && std::filesystem::exists(cached); }))
                << door << ": the media fetched after the reset did not stay";
            EXPECT_GT(mediaRequests, fetched) << door << ": played from a cache the reset removed";
        }
    }

    // Started again on the frozen volume, with what a download of its last run left unfinished:
    // it answers and resumes its state, and fetches once the leftover is gone after the thaw.
    stopPlayer();
    const auto unfinished = staging / "Media-PersistentCache" / ".download-Ab3dE5gH7jK9";
    std::ofstream(unfinished) << "the first half of a picture";
    ASSERT_TRUE(volume.freeze()) << volume.reason();
    startPlayer();
    ASSERT_TRUE(announces([&](const GScreenInfo& s) { return s.seqclock == stamps.last(); }))
        << "did not start and resume its state on a frozen cache volume";
    EXPECT_TRUE(std::filesystem::exists(unfinished)) << "the volume did not hold the removal";
    volume.thaw();
    EXPECT_TRUE(announces(showsSecondSlide)) << "the resumed slide is not shown after the thaw";
    EXPECT_FALSE(std::filesystem::exists(unfinished));
}

TEST_F(PlayerProgramTest, RemovesWhatDownloadsOfAnEarlierRunLeftUnfinished) {
    const auto cache = home.path() / "cache" / "Lorvane Player" / "Media-PersistentCache";
    std::filesystem::create_directories(cache);
    std::ofstream(cache / ".download-Ab3dE5gH7jK9") << "the first half of a picture";
    std::ofstream(cache / "red.png") << picture;
    startPlayer();
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    EXPECT_FALSE(std::filesystem::exists(cache / ".download-Ab3dE5gH7jK9"));
    EXPECT_TRUE(std::filesystem::exists(cache / "red.png")) << "complete files stay cached";
}

// Its windows' end, too, leaves no thread it started running as its main returns.
TEST_F(PlayerProgramTest, ShowsOnePlayerOnEachScreen) {
    VirtualDisplay display("1280x480x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    test::ThreadsLeftRecord threads(home.path() / "threads-left");
    threadsLeft = &threads;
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
    EXPECT_EQ(threads.takeRuns(), std::vector<std::vector<std::string>>(1));
}

TEST_F(PlayerProgramTest, OverlayLinesAndCanvasGuidesShowByDefaultAndTheMarginsAreBlack) {
    VirtualDisplay display("640x480x24");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    // The picture is at hand from an earlier run: it shows as soon as its slide does.
    const auto cache = home.path() / "cache" / "Lorvane Player" / "Media-PersistentCache";
    std::filesystem::create_directories(cache);
    std::ofstream(cache / "red.png") << picture;
    // Only the overlay's main switch: which lines it shows are the registered defaults.
    startPlayer(&display, {QStringLiteral("-ShowDiagnosticOverlay"), QStringLiteral("YES")});
    ASSERT_TRUE(announces([](const GScreenInfo& screen) { return screen.local; }));
    subscribe();
    GScreenState state = compositionState();
    state.layout = CanvasLayout::marginBox;
    state.margins = PlayerMargin{0.25, 0.25, 0.25, 0.25}; // the canvas: (160, 120) to (480, 360)
    sendState(state);

    // The picture, the overlay's lines and the guides may each come in a later frame than the
    // others: the screen is looked at until it shows all three.
    QImage shown;
    int written = 0, lit = 0;
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    const auto guide = [](QColor c) { return c.red() > 60 && c.green() > 60 && c.blue() < 30; };
    EXPECT_TRUE(playerReaches([&] {
        shown = displayPicture(display.name());
        if (shown.isNull())
            return false;
        // The diagnostic lines' light text in the top left corner, over the margin.
        written = 0;
        for (int y = 5; y < 100; ++y)
            for (int x = 5; x < 150; ++x)
                written += shown.pixelColor(x, y).lightness() > 150;
        // Dashed half-yellow guides along the canvas's edges, running out over the margins.
        lit = 0;
        for (int y = 117; y <= 123; ++y)
            for (int x = 500; x < 640; ++x)
                lit += guide(shown.pixelColor(x, y));
        for (int x = 477; x <= 483; ++x)
            for (int y = 380; y < 480; ++y)
                lit += guide(shown.pixelColor(x, y));
        return red(shown.pixelColor(320, 240)) && written > 50 && lit > 40;
    })) << "the screen shows the slide's picture, the overlay's lines and the guides";
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(red(shown.pixelColor(320, 240))) << "the slide's picture shows";
    EXPECT_GT(written, 50) << "the overlay shows its registered lines";
    // Outside the canvas and its guides the screen is black, not the editor's checkerboard.
    for (const QPoint at : {QPoint(600, 460), QPoint(620, 60), QPoint(40, 460), QPoint(320, 440)})
        EXPECT_EQ(shown.pixelColor(at).name().toStdString(), "#000000") << at.x() << ", " << at.y();
    EXPECT_GT(lit, 40) << "the layout-boxes switch draws the canvas guides";
    stopPlayer(); // before its display goes
}

} // namespace
} // namespace tandrel
