// The player on a small cache volume as a controller meets it: the real `tandrel-player --headless`
// with its caches on a 12 MB volume of its own, a show of eight clips of about 4.9 MB (two fit)
// served by the test on the controller's port, moved by states that carry only a slide number:
// forward, back and by jumps, then killed and started again. At every step the slide on screen
// plays once its clip could come: what neither it nor the next slide needs gives way, however the
// slide changed, and only what failed is reported failed. After the restart the first announcement
// of the resumed state names the slide the player resumed, not the show's first. The same show,
// on that volume and on a roomy one, with the controller's media server going away and coming back
// while the operator moves the show: whatever failed while it was away plays once it is back.
#include "GatewayEndpointFixture.h"
#include "PeerServingMedia.h"
#include "media/http/HTTPServer.h"
#include "model/foundation/coding/Coding.h"
#include "support/ControllerStamps.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/HeldAnswers.h"
#include "support/PortHolder.h"
#include "support/PrivateVolume.h"
#include "support/ProgramProgress.h"
#include "support/PushedShow.h"
#include "support/Seeds.h"
#include "support/TemporaryFolder.h"
#include "support/VideoClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>

#include <unistd.h>

namespace tandrel {
namespace {

using testing::peerServingMedia;
using testing::PeerSocket;

constexpr int slideCount = 8;
constexpr int volumeMegabytes = 12;
constexpr std::size_t clipBytes = 4900 * 1024;

// The clip and its layer of a slide counted from 1: "v00" for the first.
std::string clipName(int slide) {
    const std::string number = std::to_string(slide - 1);
    return "v" + std::string(2 - number.size(), '0') + number;
}

// A short clip grown to `clipBytes` with a free atom, which players skip; its filler tells clips apart.
std::string paddedClip(const std::string& movie, int slide) {
    const std::size_t atom = clipBytes - movie.size();
    std::string padded = movie;
    for (int shift = 24; shift >= 0; shift -= 8)
        padded.push_back(char((atom >> shift) & 0xFF));
    padded += "free";
    padded.append(atom - 8, char('a' + slide));
    return padded;
}

// The show: a slide per clip, each looping its clip in a layer named after it.
GScreenState showState() {
    std::vector<std::pair<std::string, LayerState>> slides;
    for (int slide = 1; slide <= slideCount; ++slide)
        slides.emplace_back("S" + std::to_string(slide), LayerState{.name = clipName(slide),
                                                                    .kind = LayerKind::videoFile,
                                                                    .media = clipName(slide) + ".mov",
                                                                    .end = LayerEnding::loop});
    return testing::pushedShow(slides);
}

class SmallCacheProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (smallVolume() && ::geteuid() != 0)
            GTEST_SKIP() << "a volume of its own needs root";
        if (!haveFFmpeg())
            GTEST_SKIP() << "no ffmpeg to make the clips";
        std::filesystem::create_directories(cacheFolder());
        if (smallVolume()) {
            volume = std::make_unique<test::PrivateVolume>(cacheFolder(), volumeMegabytes);
            if (!volume->mounted())
                GTEST_SKIP() << "no volume could be mounted here: " << volume->reason();
        }
        const auto clip = sharedClip("cache-walk.mov", "testsrc=duration=2:size=64x36:rate=25").value();
        std::ifstream file(clip, std::ios::binary);
        const std::string movie(std::istreambuf_iterator<char>(file), {});
        for (int slide = 1; slide <= slideCount; ++slide)
            clips[clipName(slide) + ".mov"] = paddedClip(movie, slide);
        media = makeMediaServer();
        controller = peerServingMedia(*media);
        ASSERT_TRUE(controller) << "no port for the media server";
        playerPort = freeProgramPort();
    }
    void TearDown() override {
        if (process)
            stopPlayer();
    }

    // Whether the player's caches lie on the small volume; else on the test's own.
    virtual bool smallVolume() const { return true; }

    // The controller's media server, not yet listening.
    std::unique_ptr<HTTPServer> makeMediaServer() {
        HTTPRouter router;
        router.add("/media/:name", [this](const HTTPRequest& request) -> HTTPReply {
            const auto found = clips.find(std::string(request.parameter("name")));
            if (found == clips.end())
                return HTTPResponse(404);
            std::lock_guard lock(requestsMutex);
            requests.push_back(found->first);
            if (auto held = withheld.find(found->first); held != withheld.end())
                return held->second->hold();
            return HTTPResponse(200, "video/quicktime", found->second);
        });
        return std::make_unique<HTTPServer>(std::move(router));
    }

    std::filesystem::path cacheFolder() const { return home.path() / "cache"; }
    // The player's staging area for the media it fetches.
    std::filesystem::path mediaCache() const {
        return cacheFolder() / "Lorvane Player" / "Media-PersistentCache";
    }
    std::filesystem::path logFile() const { return home.path() / "player.log"; }
    std::string playerLog() const {
        std::ifstream stream(logFile());
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    // `settings`: further "-key value" pairs of the player's command line.
    void startPlayer(const QStringList& settings = {}) {
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(test::playerEnvironment(QString::fromStdString(home.path().string())));
        process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process->setStandardErrorFile(QString::fromStdString(logFile().string()), QIODevice::Append);
        const QStringList arguments = test::PlayerCommandLine{.playerPort = playerPort,
                                                              .controllerPort = controller->address().port(),
                                                              .settings = settings}
                                          .arguments();
        if (volume)
            volume->start(*process, QStringLiteral(TANDREL_PLAYER), arguments);
        else
            process->start(QStringLiteral(TANDREL_PLAYER), arguments);
        ASSERT_TRUE(programStarted(*process));
        // Announced once it runs; the controller then subscribes, which names its media server.
        ASSERT_TRUE(eventuallyWhileProgressing([&] { return !announcements().empty(); },
                                               [&] { return processCpuTime(process->processId()); }))
            << playerLog();
        subscribe();
    }
    void subscribe() {
        GSubInfo sub;
        sub.mediaBase = "http:///media/";
        sub.mediaTime = 1000;
        send("sub", toTree(sub));
    }
    void stopPlayer() {
        endProgram(*process);
        process.reset();
        controller->drain();
        if (HasFailure())
            std::cerr << playerLog();
        std::filesystem::remove(logFile());
    }
    // Ends the player as a power cut does.
    void killPlayer() {
        process->kill();
        process->waitForFinished();
        process.reset();
        controller->drain();
    }

    void send(std::string_view command, const Json& payload) {
        controller->send(command, payload, Recipient("127.0.0.1", playerPort));
    }
    void sendState(GScreenState state) {
        state.seqrealm = 4242;
        state.seqclock = stamps.next();
        lastSent = toTree(ScreenStates{{"Mac", std::move(state)}});
        lastSentAt = std::chrono::steady_clock::now();
        send("state-update", lastSent);
    }
    // As a controller does: a state the player's announcements do not show taken a while after it
    // was sent is sent again, stamp and all (a datagram may be lost on a loaded machine; a repeat the
    // player took already changes nothing).
    void sendAgainUntilTaken() {
        if (lastSent.is_null() || last.seqclock >= stamps.last() ||
            std::chrono::steady_clock::now() - lastSentAt < std::chrono::seconds(1))
            return;
        lastSentAt = std::chrono::steady_clock::now();
        send("state-update", lastSent);
    }
    void moveTo(int slide) {
        GScreenState state;
        state.slideNumber = slide;
        sendState(std::move(state));
    }

    // The screen's announcements since the last call, oldest first; the newest is kept in `last`.
    std::vector<GScreenInfo> announcements() {
        std::vector<GScreenInfo> screens;
        for (const auto& message : controller->drain())
            if (const auto* ann = std::get_if<GTandrelMessage::Ann>(&message.payload);
                ann && ann->node.screens.contains("Mac"))
                screens.push_back(ann->node.screens.at("Mac"));
        if (!screens.empty())
            last = screens.back();
        return screens;
    }
    std::vector<std::string> requested() {
        std::lock_guard lock(requestsMutex);
        return requests;
    }
    std::string seen() {
        std::string text = std::to_string(requested().size()) + " clips asked for; slide " +
                           std::to_string(last.slideNumber.value_or(-1) + 1) +
                           (last.isLoading.value_or(false) ? " loading" : "") + ", failed:";
        for (const std::string& failure : last.loadFailures.value_or(std::vector<std::string>{}))
            text += " " + failure;
        return text;
    }
    // Holds back the clip of `slide` (from 1) until released: it is still on its way.
    testing::HeldAnswers& withhold(int slide) {
        const std::string name = clipName(slide) + ".mov";
        std::lock_guard lock(requestsMutex);
        auto& held = withheld[name];
        held = std::make_shared<testing::HeldAnswers>(HTTPResponse(200, "video/quicktime", clips.at(name)));
        return *held;
    }
    // Whether the announcement shows `slide` (from 1) playing: on it, not loading, its clip had.
    static bool plays(const GScreenInfo& screen, int slide) {
        const auto failures = screen.loadFailures.value_or(std::vector<std::string>{});
        return screen.slideNumber == slide - 1 && screen.isLoading == false &&
               std::find(failures.begin(), failures.end(), clipName(slide)) == failures.end();
    }
    // Waits until `slide` plays, for as long as the clips move or the player's account changes: a
    // slide left black for good stands still.
    ::testing::AssertionResult playsSlide(int slide) {
        return eventuallyWhileProgressing(
            [&] {
                const auto screens = announcements();
                return std::any_of(screens.begin(), screens.end(),
                                   [&](const GScreenInfo& screen) { return plays(screen, slide); });
            },
            [&] { return seen(); });
    }
    // Whether the clip of `slide` (from 1) lies whole in the player's cache.
    bool stored(int slide) const {
        std::error_code error;
        const std::filesystem::path file = mediaCache() / (clipName(slide) + ".mov");
        return std::filesystem::file_size(volume ? volume->outside(file) : file, error) == clipBytes;
    }
    // The layers the announcement reports failed whose clips lie whole in the cache.
    std::vector<std::string> failedButStored(const GScreenInfo& screen) const {
        std::vector<std::string> wrong;
        for (const std::string& failure : screen.loadFailures.value_or(std::vector<std::string>{}))
            for (int slide = 1; slide <= slideCount; ++slide)
                if (failure == clipName(slide) && stored(slide))
                    wrong.push_back(failure);
        return wrong;
    }
    // The layers the announcement reports failed whose slides are neither `slide` nor the two after it.
    static std::vector<std::string> failedFarOff(const GScreenInfo& screen, int slide) {
        std::vector<std::string> wrong;
        for (const std::string& failure : screen.loadFailures.value_or(std::vector<std::string>{}))
            if (failure != clipName(slide) && failure != clipName(slide % slideCount + 1) &&
                failure != clipName((slide + 1) % slideCount + 1))
                wrong.push_back(failure);
        return wrong;
    }
    // The cache files that gave way which the player still holds open, once per handle.
    std::vector<std::string> deletedButOpen() const {
        std::vector<std::string> held;
        std::error_code error;
        const std::filesystem::path fds = "/proc/" + std::to_string(process->processId()) + "/fd";
        for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code unread;
            const std::string target = std::filesystem::read_symlink(it->path(), unread).string();
            if (target.find("Media-PersistentCache") != std::string::npos && target.ends_with(" (deleted)"))
                held.push_back(std::filesystem::path(target).filename().string());
        }
        return held;
    }
    // Waits until the player announced the state of `stamp`: it took the push.
    bool announced(double stamp) {
        return eventually([&] {
            const auto screens = announcements();
            sendAgainUntilTaken();
            return std::any_of(screens.begin(), screens.end(),
                               [&](const GScreenInfo& screen) { return screen.seqclock >= stamp; });
        });
    }
    // The volume's files seen from the test: the state the player keeps across its restart.
    std::string persistedState() const {
        const std::filesystem::path file =
            cacheFolder() / "Lorvane Player" / "PlaybackState" / "Mac.playerstate";
        std::ifstream stream(volume ? volume->outside(file) : file);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    TemporaryFolder home;
    std::unique_ptr<test::PrivateVolume> volume;
    std::map<std::string, std::string> clips;
    std::mutex requestsMutex;
    std::vector<std::string> requests;
    std::map<std::string, std::shared_ptr<testing::HeldAnswers>> withheld;
    std::unique_ptr<HTTPServer> media;
    std::unique_ptr<PeerSocket> controller;
    std::uint16_t playerPort = 0;
    std::unique_ptr<QProcess> process;
    ControllerStamps stamps;
    GScreenInfo last;
    // The last state sent, and when it was sent last.
    Json lastSent;
    std::chrono::steady_clock::time_point lastSentAt;
};

TEST_F(SmallCacheProgram, TheSlideOnScreenPlaysWhereverSlideNumbersMoveTheShowAndAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(startPlayer());
    sendState(showState());
    ASSERT_TRUE(playsSlide(1)) << seen();
    // Forward through the show, back, and by jumps both ways.
    for (int slide : {2, 3, 4, 5, 6, 7, 8, 7, 6, 1, 5, 4, 8, 2, 3}) {
        moveTo(slide);
        ASSERT_TRUE(playsSlide(slide)) << "slide " << slide << "; " << seen();
    }

    // Sent on to slide 6, whose clip is still on its way, and killed once that state is kept; then
    // started again: the state comes back after the countdown, with its stamp, on slide 6 while
    // the clip comes again.
    testing::HeldAnswers& coming = withhold(6);
    moveTo(6);
    ASSERT_TRUE(eventuallyWhileProgressing(
        [&] { return coming.held() > 0 && persistedState().find(R"("slideNumber":6)") != std::string::npos; },
        [&] { return seen() + "; kept: " + persistedState(); }));
    killPlayer();
    ASSERT_NO_FATAL_FAILURE(startPlayer());
    const double resumedStamp = stamps.last();
    std::optional<GScreenInfo> first;
    ASSERT_TRUE(eventuallyWhileProgressing(
        [&] {
            for (const GScreenInfo& screen : announcements())
                if (!first && screen.seqrealm == 4242 && screen.seqclock == resumedStamp)
                    first = screen;
            return first.has_value();
        },
        [&] { return seen(); }))
        << "never announced the resumed state; " << seen();
    EXPECT_EQ(first->slideNumber, 5) << "the first announcement of the resumed state names another slide";
    EXPECT_EQ(first->isLoading, true);
    coming.release();
    ASSERT_TRUE(playsSlide(6)) << "resumed; " << seen();
    for (int slide : {7, 1, 4}) {
        moveTo(slide);
        ASSERT_TRUE(playsSlide(slide)) << "slide " << slide << " after the restart; " << seen();
    }
    stopPlayer();
}

// The cache volume turned read-only under the player (a failing disk, an operator's mistake): the
// slide whose clip it cannot store is reported failed at once, with the reason in its log, not left
// loading while the write is refused try after try; once the volume takes writes again, the slide
// plays without anyone asking.
TEST_F(SmallCacheProgram, ACacheVolumeTurnedReadOnlyIsToldAtOnceAndTheSlidePlaysOnceItIsWritable) {
    ASSERT_NO_FATAL_FAILURE(startPlayer());
    sendState(showState());
    ASSERT_TRUE(playsSlide(1)) << seen();
    // The cache folder's own mount, bound onto itself: the volume is busy with the player's files.
    const auto remount = [&](const QString& mode) {
        QProcess mount;
        volume->start(mount, QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("{ mountpoint -q \"$1\" || mount --bind \"$1\" \"$1\"; } && "
                                      "mount -o remount,bind,\"$2\" \"$1\""),
                       QStringLiteral("sh"), QString::fromStdString(mediaCache().string()), mode});
        const bool done = mount.waitForFinished(10000) && mount.exitCode() == 0;
        return done ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << mount.readAllStandardError().toStdString();
    };
    // A file the player has open for writing (a neighbour's clip still coming) keeps the volume from
    // turning read-only: asked again until none is.
    ::testing::AssertionResult readOnly = ::testing::AssertionFailure();
    EXPECT_TRUE(eventually([&] { return static_cast<bool>(readOnly = remount(QStringLiteral("ro"))); }));
    ASSERT_TRUE(readOnly);
    moveTo(5);
    ASSERT_TRUE(eventually([&] {
        announcements();
        const auto failures = last.loadFailures.value_or(std::vector<std::string>{});
        return last.slideNumber == 4 &&
               std::find(failures.begin(), failures.end(), clipName(5)) != failures.end();
    })) << seen();
    EXPECT_NE(playerLog().find("Read-only file system"), std::string::npos) << playerLog();
    ASSERT_TRUE(remount(QStringLiteral("rw")));
    ASSERT_TRUE(playsSlide(5)) << seen();
    stopPlayer();
}

// An operator's clicker: bursts of six slide numbers as fast as the player takes them or while a
// clip comes (the moments a file gives way or a clip is opened), then a settle on the last. Each
// settled slide plays within the time its clip takes to come, no layer stays reported failed once
// its clip lies whole in the cache, and none is reported failed for waiting for room.
TEST_F(SmallCacheProgram, BurstsOfSlideNumbersSettleOnASlideThatPlaysAndNoStoredClipStaysFailed) {
    ASSERT_NO_FATAL_FAILURE(startPlayer());
    sendState(showState());
    ASSERT_TRUE(playsSlide(1)) << seen();
    for (const std::uint32_t seed : testSeeds({20261215})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> slides(1, slideCount);
        std::uniform_int_distribution<int> gaps(0, 2);
        for (int burst = 0; burst < 30; ++burst) {
            int slide = 0;
            for (int push = 0; push < 6; ++push) {
                slide = slides(random);
                const std::size_t asked = requested().size();
                moveTo(slide);
                switch (gaps(random)) {
                case 0: // the next at once
                    break;
                case 1: // once the player took this one
                    ASSERT_TRUE(announced(stamps.last())) << seen();
                    break;
                case 2: // once a clip is on its way, or none needs to come
                    ASSERT_TRUE(announced(stamps.last())) << seen();
                    ASSERT_TRUE(eventually([&] {
                        announcements();
                        return requested().size() > asked || plays(last, slide);
                    })) << seen();
                    break;
                }
            }
            SCOPED_TRACE("burst " + std::to_string(burst) + " settled on slide " + std::to_string(slide));
            // Its clip comes in well under this on the loopback, room waits and retries included.
            ASSERT_TRUE(eventually([&] {
                announcements();
                sendAgainUntilTaken();
                return plays(last, slide);
            })) << seen();
            ASSERT_TRUE(eventually([&] {
                announcements();
                return plays(last, slide) && failedButStored(last).empty();
            })) << seen();
            // A clip that waits for room while no near slide needs it is not reported failed.
            EXPECT_EQ(failedFarOff(last, slide), std::vector<std::string>{}) << seen();
            // What gave way is let go: its room is the next clip's.
            std::vector<std::string> held;
            EXPECT_TRUE(eventually([&] {
                held = deletedButOpen();
                return held.empty();
            })) << ::testing::PrintToString(held);
        }
        stopPlayer();
    }
}

// The controller's media server goes away and comes back at seeded moments while an operator moves
// the show in bursts of slide numbers and sends it again whole: it is away before the show first
// comes, then from a moment within a burst until the player has told a seeded number of failures
// (each a whole round of failed tries). Once it is back, heard from by a subscription or not, the
// slide the burst settled on plays within the bound. The player's pauses between tries are cut to
// a second, so that an outage of many tries takes seconds.
class ServerOutageProgram : public SmallCacheProgram, public ::testing::WithParamInterface<bool> {
protected:
    bool smallVolume() const override { return GetParam(); }

    void goAway() {
        media->stop();
        media.reset();
    }
    void comeBack() {
        media = makeMediaServer();
        media->listen("127.0.0.1", controller->address().port());
    }
    // Keeps the server away until the player told `count` failures (or its slide plays from what it
    // holds: nothing is missing then), for a while at most: a player that stops asking tells no more.
    void awayForFailures(int count, int slide) {
        int told = 0;
        bool failing = false;
        eventually(
            [&] {
                for (const GScreenInfo& screen : announcements()) {
                    const bool failed = !screen.loadFailures.value_or(std::vector<std::string>{}).empty();
                    told += failed && !failing;
                    failing = failed;
                }
                return told >= count || plays(last, slide);
            },
            std::chrono::seconds(10));
    }
};

TEST_P(ServerOutageProgram, EverySlideLeftOnPlaysOnceTheMediaServerIsBack) {
    for (const std::uint32_t seed : testSeeds({20261216})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed + (GetParam() ? 1 : 0));
        std::uniform_int_distribution<int> slides(1, slideCount);
        std::uniform_int_distribution<int> pushes(0, 5);
        std::uniform_int_distribution<int> outages(0, 3);
        std::uniform_int_distribution<int> coin(0, 1);
        goAway();
        ASSERT_NO_FATAL_FAILURE(
            startPlayer({QStringLiteral("-FileTransferRetries"), QStringLiteral("1"),
                         QStringLiteral("-FileTransferLongestRetryPause"), QStringLiteral("1")}));
        sendState(showState());
        awayForFailures(2, 1);
        comeBack();
        ASSERT_TRUE(eventually([&] {
            announcements();
            return plays(last, 1);
        })) << "back after the first show; "
            << seen();

        for (int burst = 0; burst < 6; ++burst) {
            const int awayFrom = pushes(random);
            int slide = 0;
            for (int push = 0; push < 6; ++push) {
                if (push == awayFrom)
                    goAway();
                slide = slides(random);
                if (coin(random) == 0 && push % 3 == 0) {
                    // The show again, whole, on that slide.
                    GScreenState show = showState();
                    show.slideNumber = slide;
                    sendState(std::move(show));
                } else {
                    moveTo(slide);
                }
                if (coin(random) == 0)
                    ASSERT_TRUE(announced(stamps.last())) << seen();
            }
            const int failures = outages(random);
            SCOPED_TRACE("burst " + std::to_string(burst) + " settled on slide " + std::to_string(slide) +
                         ", " + std::to_string(failures) + " failures while away");
            ASSERT_TRUE(announced(stamps.last())) << seen();
            awayForFailures(failures, slide);
            comeBack();
            // A controller back after a restart subscribes anew; one whose server alone was away does not.
            if (coin(random) == 0)
                subscribe();
            ASSERT_TRUE(eventually([&] {
                announcements();
                sendAgainUntilTaken();
                return plays(last, slide);
            })) << seen();
        }
        stopPlayer();
    }
}

INSTANTIATE_TEST_SUITE_P(Caches, ServerOutageProgram, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SmallVolume" : "RoomyVolume");
                         });

} // namespace
} // namespace tandrel
