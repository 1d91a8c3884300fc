// The controller's start-up order, seen from outside: started on a show whose player is already
// running (as after a restart of the controller), it pushes the player its state before it does
// the start-up work that can wait (the first pictures of its preview and rows), as its log tells;
// with no player to push to, that work waits a bounded time only. Restarted at once, it is followed
// from its first state, whether that state is a datagram or, for a large show, a post, while a second
// controller on its host still waits out the takeover silence.
#include "LinkedPlayerProgram.h"
#include "gateway/SubscriberList.h"
#include "model/foundation/coding/JsonText.h"
#include "runtime/StateSequencing.h"
#include "support/RawHTTPClient.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tandrel::test;

constexpr const char* startOrderPlayerGuid = "StartOrderNode";

constexpr const char* secondSlideCue = "C2";
constexpr const char* lastSlideCue = "C3";

// Slides S1, S2 and S3, the cue C3 marked before S3.
QString makeShow(const QString& folder) {
    return makeLinkedShow(
        folder, startOrderPlayerGuid,
        {ShowRow::slide("S1"), ShowRow::slide("S2"), ShowRow::cue(lastSlideCue), ShowRow::slide("S3")},
        QStringLiteral("Show"));
}

// Slides S1, S2 and S3, the cue C2 marked before S2 and C3 before S3.
QString makeTwoCueShow(const QString& folder) {
    return makeLinkedShow(folder, startOrderPlayerGuid,
                          {ShowRow::slide("S1"), ShowRow::cue(secondSlideCue), ShowRow::slide("S2"),
                           ShowRow::cue(lastSlideCue), ShowRow::slide("S3")},
                          QStringLiteral("Cues"));
}

// Slides S1, S2 and S3, the cue C3 marked before S3, then slides named by a fixed draw of letters,
// which no compression shortens, as many as make the state pushed to the screen one a controller
// posts.
QString makePostedShow(const QString& folder) {
    std::vector<ShowRow> rows{ShowRow::slide("S1"), ShowRow::slide("S2"), ShowRow::cue(lastSlideCue),
                              ShowRow::slide("S3")};
    std::mt19937 draw(1);
    std::uniform_int_distribution<int> letter('a', 'z');
    for (int slide = 4; slide <= 400; ++slide) {
        std::string name = "S" + std::to_string(slide) + " ";
        for (int at = 0; at < 24; ++at)
            name += char(letter(draw));
        rows.push_back(ShowRow::slide(name));
    }
    std::size_t stateBytes = 0;
    const QString package =
        makeLinkedShow(folder, startOrderPlayerGuid, rows, QStringLiteral("Posted"), &stateBytes);
    EXPECT_GE(stateBytes, tandrel::GTandrel::httpThresholdBytes) << "not a show whose states are posted";
    return package;
}

std::chrono::milliseconds monotonicNow() {
    // The programs stamp their states with this clock, which every process of the machine shares.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

class StartOrderProgram : public LinkedPlayerProgramTest {
protected:
    // The controller on the show, its log kept for the test. Its scans and broadcasts go to a loopback
    // address of their own, so that the player is a single peer, whose large states are posted as on a
    // venue's network.
    void startController(const std::optional<QString>& show = std::nullopt) {
        // Its errors go to the log, whatever channels the start forwards.
        first.setChildProcessModifier([path = log().toStdString()] {
            const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            ::dup2(file, STDERR_FILENO);
        });
        start(first,
              {show ? *show : makeShow(folder.path()), QStringLiteral("-ControllerGatewayPort"),
               QString::number(controllerPort), QStringLiteral("-MediaServerPort"),
               QString::number(controllerPort), QStringLiteral("-PlayerPort"), QString::number(playerPort),
               QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.2")});
    }
    QString log() const { return folder.path() + QStringLiteral("/controller.log"); }
    std::string logText() const {
        std::ifstream stream(log().toStdString());
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    std::size_t linesInLog(const std::string& line) const {
        const std::string text = logText();
        std::size_t count = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }
    // What the player announces now; notes whether it followed the second controller meanwhile.
    std::optional<tandrel::GScreenInfo> announced() {
        return announcedScreen(observer, playerPort, "Mac", [&](const tandrel::GScreenInfo& screen) {
            secondFollowed = secondFollowed || (screen.seqrealm && secondRealms.contains(*screen.seqrealm));
        });
    }
    // The realm the second controller speaks in beside a controller of `realm`.
    static std::int64_t secondRealmOf(std::int64_t realm) { return realm == 99998 ? 1 : realm + 1; }
    void startPlayer() {
        ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                                 QString::fromLatin1(startOrderPlayerGuid), playerPort, controllerPort));
        watchedPlayers.push_back(&player.process);
    }
    // The cue performed through the remote API by a client that waits `seconds` to hear it performed.
    std::optional<tandrel::RawHTTPResponse> performWaiting(const char* cue, int seconds) {
        return tandrel::rawHTTPRequest(controllerPort, "POST", std::string("/api/cue/") + cue,
                                       "Prefer: wait=" + std::to_string(seconds) + "\r\n");
    }
    // Waits for the log to say why the start-up work that waited runs.
    ::testing::AssertionResult startupWorkRuns(const std::string& why) {
        const std::string line = "Start-up work that waited runs now: " + why;
        if (programsReach([&] { return logText().find(line) != std::string::npos; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << line << "\" in its log:\n" << logText();
    }
    // Waits for the player to follow a controller, on the first slide; its realm into `realm`.
    ::testing::AssertionResult followed(std::int64_t& realm) {
        if (programsReach([&] {
                const auto screen = announced();
                realm = screen ? screen->seqrealm.value_or(0) : 0;
                return realm != 0 && screen->slideNumber == 0;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the player never followed the controller";
    }
    void killController() {
        ::kill(pid_t(first.processId()), SIGKILL);
        ASSERT_TRUE(tandrel::programEnded(first));
    }
    // Starts the controller, ended before, on `show` at its ports again, its `starts`-th start: the
    // player follows it (a realm other than `oldRealm`, into `following`) from its first state,
    // before the takeover silence since the old one's last state is over, on the slide it showed.
    void restartFollowedAtOnce(const QString& show, std::int64_t oldRealm, std::size_t starts,
                               std::optional<tandrel::GScreenInfo>& following) {
        using tandrel::StateSequencing;
        std::optional<tandrel::GScreenInfo> before;
        ASSERT_TRUE(programsReach([&] { return (before = announced()).has_value(); }));
        ASSERT_TRUE(before->seqclock) << "the player reports no stamp of the controller it followed";
        // The player took the old controller's last state no sooner than it was stamped.
        const auto silenceEnds = std::chrono::milliseconds(std::int64_t(*before->seqclock)) +
                                 StateSequencing::realmTakeoverSilence;
        startController(show);
        // When its first states go out is known only when they went out within the start's hold; held
        // longer (a loaded machine), they go out at a moment no line tells, and only the follow is judged.
        const std::string heldWorkRuns = "Start-up work that waited runs now: ";
        const std::string firstStates = heldWorkRuns + "the players' first states went out";
        std::optional<std::chrono::milliseconds> firstState, followedAt;
        bool firstStateKnown = false;
        // On a machine so loaded that the silence was over when the second controller spoke, it
        // took the player, as it may, and the restarted controller waits out its silence in turn.
        const auto isRestarted = [&](std::int64_t realm) {
            return realm != oldRealm && realm != 0 && !secondRealms.contains(realm);
        };
        ASSERT_TRUE(programsReach([&] {
            const auto now = monotonicNow();
            if (!firstState && linesInLog(heldWorkRuns) >= starts) {
                firstState = now;
                firstStateKnown = linesInLog(firstStates) >= starts;
            }
            if (!followedAt)
                if (const auto screen = announced(); screen && isRestarted(screen->seqrealm.value_or(0))) {
                    followedAt = now;
                    following = screen;
                }
            return firstState && followedAt;
        })) << "the restarted controller was not followed (held work ran "
            << linesInLog(heldWorkRuns) << " times in " << starts
            << " starts; followed: " << followedAt.has_value() << ")";
        if (firstStateKnown && !secondFollowed) {
            // Judged by the stamp of the state it follows, not by when the test saw it follow: on a
            // loaded machine the announcement that shows it comes late, while a player that waited out
            // the silence can only have taken a state sent once the silence was over.
            ASSERT_TRUE(following->seqclock) << "the player reports no stamp of the state it follows";
            const auto followedStamp = std::chrono::milliseconds(std::int64_t(*following->seqclock));
            EXPECT_LT(followedStamp - *firstState, StateSequencing::realmTakeoverSilence / 2)
                << "followed only after the old controller's takeover silence";
            // Unless its start took most of the silence, it is followed within it.
            if (*firstState + std::chrono::seconds(3) < silenceEnds)
                EXPECT_LT(followedStamp, silenceEnds)
                    << "followed only once the old controller's silence was over, by a state sent "
                    << (followedStamp - *firstState).count() << " ms after its first state was seen";
        }
        EXPECT_EQ(following->slideNumber, 0) << "the restarted controller moved the screen";
        secondFollowed = false;
    }
    // A second controller on the followed one's host, on ports of its own, its states stamped now and
    // asking for the third slide: a datagram from its port, and a show large enough to be posted. While
    // the controller followed (`realm`) was heard within the takeover silence, neither takes the player.
    void secondControllerWaits(std::int64_t realm) {
        tandrel::testing::PeerSocket secondController("127.0.0.1");
        tandrel::GScreenState state;
        state.seqrealm = secondRealmOf(realm);
        secondRealms.insert(*state.seqrealm);
        state.slideNumber = 2;
        std::optional<tandrel::GScreenInfo> heard;
        ASSERT_TRUE(programsReach([&] { return (heard = announced()).has_value(); }));
        ASSERT_TRUE(heard->seqclock) << "the player reports no stamp of the controller it follows";
        state.seqclock = double(monotonicNow().count());
        secondController.send("state-update", toTree(tandrel::ScreenStates{{"Mac", state}}),
                              tandrel::Recipient("127.0.0.1", playerPort));
        std::optional<tandrel::GScreenInfo> answer;
        ASSERT_TRUE(programsReach([&] {
            for (const auto& message : secondController.drain())
                if (const auto* ann = std::get_if<tandrel::GTandrelMessage::Ann>(&message.payload);
                    ann && ann->node.screens.contains("Mac"))
                    answer = ann->node.screens.at("Mac");
            return answer.has_value();
        })) << "the player did not answer the second controller";
        tandrel::ScreenStates show;
        state.seqclock = double(monotonicNow().count());
        for (int screen = 0; screen < 400; ++screen)
            show.emplace("Other" + std::to_string(1000 + screen), state);
        show.emplace("Mac", state);
        const std::string body = tandrel::jsonText(toTree(show));
        ASSERT_GT(body.size(), 9000u) << "not a show a controller posts";
        const auto posted = tandrel::rawHTTPRequest(
            playerPort, "POST", "/Gtandrel/state-update",
            "Host: 127.0.0.1:" + std::to_string(playerPort) + "\r\nContent-Type: application/json\r\n", body);
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->status, 200) << posted->body;
        observer.drain();
        std::optional<tandrel::GScreenInfo> afterPost;
        ASSERT_TRUE(programsReach([&] { return (afterPost = announced()).has_value(); }));
        // The silence since the followed controller's last state taken is at most the time since its stamp.
        const auto heardAgo = monotonicNow() - std::chrono::milliseconds(std::int64_t(*heard->seqclock));
        if (heardAgo < tandrel::StateSequencing::realmTakeoverSilence) {
            EXPECT_EQ(answer->seqrealm, realm) << "the second controller took over by datagram";
            EXPECT_EQ(answer->slideNumber, 0) << "the second controller moved the screen by datagram";
            EXPECT_EQ(afterPost->seqrealm, realm) << "the second controller took over by post";
            EXPECT_EQ(afterPost->slideNumber, 0) << "the second controller moved the screen by post";
        }
    }

    // The realms the second controller spoke in, and whether the player followed one of them since
    // the last restart was followed.
    std::set<std::int64_t> secondRealms;
    bool secondFollowed = false;
};

TEST_F(StartOrderProgram, ItsRunningPlayerIsPushedItsStateBeforeTheWorkThatCanWait) {
    ASSERT_TRUE(player.start(QStringLiteral(TANDREL_PLAYER), folder.path() + QStringLiteral("/player"),
                             QString::fromLatin1(startOrderPlayerGuid), playerPort, controllerPort));
    watchedPlayers.push_back(&player.process);
    ASSERT_TRUE(programsReach([&] { return announcedScreen(observer, playerPort).has_value(); }));
    startController();
    EXPECT_TRUE(startupWorkRuns("the players' first states went out"));
    EXPECT_TRUE(playerOn(0));
    EXPECT_TRUE(windowShown(QStringLiteral("Show")));
}

TEST_F(StartOrderProgram, WithoutAPlayerTheWorkThatCanWaitRunsAfterABoundedWait) {
    startController();
    EXPECT_TRUE(startupWorkRuns("no player was pushed a state in time"));
    EXPECT_TRUE(windowShown(QStringLiteral("Show")));
}

// "Performed" only once every screen of the show took the cue: not while its player has not been
// found (the controller just started, the player not running), nor while the player is stopped
// (SIGSTOP) or killed; the client whose wait ends first hears that the screens have not all taken it.
TEST_F(StartOrderProgram, PerformedIsAnsweredOnlyOnceEveryScreenOfTheShowTookTheCue) {
    const auto notYet = [](const std::optional<tandrel::RawHTTPResponse>& answer, const char* when) {
        if (!answer)
            return ::testing::AssertionFailure() << "no answer " << when;
        if (answer->status == 202 &&
            answer->body.find("not every screen has taken it yet") != std::string::npos)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "answered " << answer->status << " " << answer->body << " " << when;
    };
    startController(makeTwoCueShow(folder.path()));
    ASSERT_TRUE(programsReach([&] {
        return tandrel::rawHTTPRequest(controllerPort, "GET", "/").has_value();
    })) << "the controller's remote page never answered";
    EXPECT_TRUE(notYet(performWaiting(lastSlideCue, 2), "before its player was found"));

    startPlayer();
    EXPECT_TRUE(playerOn(2));
    const auto performed = performWaiting(lastSlideCue, 30);
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 200) << performed->body << ": once the screen shows the cue";

    ::kill(pid_t(player.process.processId()), SIGSTOP);
    EXPECT_TRUE(notYet(performWaiting(secondSlideCue, 2), "while the player is stopped"));
    ::kill(pid_t(player.process.processId()), SIGCONT);
    EXPECT_TRUE(playerOn(1));

    ::kill(pid_t(player.process.processId()), SIGKILL);
    ASSERT_TRUE(tandrel::programEnded(player.process));
    watchedPlayers.clear();
    EXPECT_TRUE(notYet(performWaiting(lastSlideCue, 2), "after its player was killed"));
    startPlayer(); // back, it takes the cue the show is on
    EXPECT_TRUE(playerOn(2));
}

// The controller ends by SIGKILL and is started again at once on the same show and port: the player
// follows it from its first state, not once the takeover silence since the old one's last state is
// over; its remote page says "Performed" for a cue once the player shows it. A second controller on
// its host, on other ports, is not followed while the restarted one was heard within the silence,
// whether it sends a datagram or posts a large show.
TEST_F(StartOrderProgram, ARestartedControllerIsFollowedFromItsFirstStateAndASecondOneOnItsHostWaits) {
    startPlayer();
    ASSERT_TRUE(programsReach([&] { return announced().has_value(); }));
    startController();
    std::int64_t oldRealm = 0;
    ASSERT_TRUE(followed(oldRealm));

    std::optional<tandrel::GScreenInfo> following;
    killController();
    restartFollowedAtOnce(makeShow(folder.path()), oldRealm, 2, following);
    ASSERT_TRUE(following);
    secondControllerWaits(*following->seqrealm);

    // The restarted controller's remote page: "Performed" is read while the player shows the cue.
    const auto performed = tandrel::rawHTTPRequest(
        controllerPort, "POST", std::string("/api/cue/") + lastSlideCue, "Prefer: wait=10\r\n");
    ASSERT_TRUE(performed);
    if (performed->status == 200) {
        // What the player announces from now on: those sent before the answer are dropped.
        observer.drain();
        std::optional<tandrel::GScreenInfo> shown;
        ASSERT_TRUE(programsReach([&] { return (shown = announced()).has_value(); }));
        EXPECT_EQ(shown->slideNumber, 2) << "answered \"Performed\" while the player shows another slide";
    } else {
        EXPECT_EQ(performed->status, 202) << performed->body;
    }
    EXPECT_TRUE(playerOn(2));
}

// The same with a show whose states are posted, as a post names no port: killed at seeded moments
// after its last state and started again after a seeded pause, the controller is followed from its
// first state, each time; a second controller on its host speaking, at a seeded moment, while the
// first is down or once it is back, waits out the silence by datagram and by post alike. Some pauses
// outlast the killed controller's subscription (and the test's own), which gives its seat up to
// nobody.
TEST_F(StartOrderProgram, ARestartedControllerWhoseStatesArePostedIsFollowedFromItsFirstState) {
    const QString show = makePostedShow(folder.path());
    startPlayer();
    ASSERT_TRUE(programsReach([&] { return announced().has_value(); }));
    startController(show);
    std::int64_t realm = 0;
    ASSERT_TRUE(followed(realm));
    std::size_t starts = 1;
    for (const std::uint32_t seed : tandrel::testSeeds({1, 4, 11})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        using std::chrono::milliseconds;
        const auto killedAfter = milliseconds(std::uniform_int_distribution<int>(0, 1500)(random));
        const bool pastItsSubscription = std::bernoulli_distribution(0.25)(random);
        const auto downFor = pastItsSubscription
                                 ? tandrel::SubscriberList::lifetime +
                                       milliseconds(std::uniform_int_distribution<int>(500, 1500)(random))
                                 : milliseconds(std::uniform_int_distribution<int>(0, 1000)(random));
        const bool secondWhileDown = std::bernoulli_distribution(0.5)(random);
        // Past the subscriptions, the second controller speaks once they lapsed.
        const auto secondAfter = milliseconds(std::uniform_int_distribution<std::int64_t>(
            pastItsSubscription ? milliseconds(tandrel::SubscriberList::lifetime).count() : 0,
            downFor.count())(random));
        SCOPED_TRACE(
            "killed " + std::to_string(killedAfter.count()) + " ms after it was followed, down " +
            std::to_string(downFor.count()) + " ms, the second controller speaking " +
            (secondWhileDown ? std::to_string(secondAfter.count()) + " ms into it" : "once it is back"));
        std::this_thread::sleep_for(killedAfter);
        killController();
        const auto down = std::chrono::steady_clock::now();
        if (secondWhileDown) {
            std::this_thread::sleep_until(down + secondAfter);
            secondControllerWaits(realm);
        }
        std::this_thread::sleep_until(down + downFor);
        std::optional<tandrel::GScreenInfo> following;
        restartFollowedAtOnce(show, realm, ++starts, following);
        ASSERT_TRUE(following);
        realm = *following->seqrealm;
        if (!secondWhileDown)
            secondControllerWaits(realm);
    }
    EXPECT_TRUE(performWaiting(lastSlideCue, 10));
    EXPECT_TRUE(playerOn(2)) << "the restarted controller no longer moves the screen";
}

} // namespace
