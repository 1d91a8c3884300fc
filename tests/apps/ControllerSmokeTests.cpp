// The controller as started by a user (on a virtual X display, driven with xdotool), with a fresh settings
// folder: it shows the welcome window, and shows it again whenever no document is open; a second copy shows
// the single-instance alert and ends with status 0 while the first keeps running; documents open from the
// command line and the open dialog, edit, save and answer the web remote; the staging folders an earlier
// run left are gone once it has started; quitting ends with status 0 and leaves no "Media-" folder, and so
// does SIGTERM, which keeps unsaved edits without asking, also once what read its output is gone; its
// display lost, it ends with status 1 and no "Media-" folder either; files dragged from another
// program onto the layer list become layers of the document.
#include "GatewayEndpointFixture.h"
#include "document/DocumentTypes.h"
#include "document/SceneDocument.h"
#include "gateway/wire/Datagram.h"
#include "media/MediaContainer.h"
#include "media/StagingArea.h"
#include "media/http/HTTPDescriptorShare.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/PropertyList.h"
#include "model/records/CueMarkState.h"
#include "model/records/GNodeInfo.h"
#include "model/records/LayerState.h"
#include "model/records/PlayerData.h"
#include "model/records/SlideState.h"
#include "support/ControllerProgram.h"
#include "support/Eventually.h"
#include "support/HugePng.h"
#include "support/ManualMainQueue.h"
#include "support/PortHolder.h"
#include "support/RawHTTPClient.h"
#include "support/RefusedFamily.h"
#include "support/Seeds.h"
#include "support/TestOutput.h"
#include "support/ThreadsLeft.h"
#include "support/VideoClips.h"
#include "support/VirtualDisplay.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tandrel::test;
// A show whose display goes away under the controller while it is busy with it.
struct BusyShow {
    QString package;
    QString window;
    int slides;
    // The memory it holds once one of the show's pictures is being decoded.
    long long decoding;
};

class ControllerSmoke : public ControllerProgramTest {
protected:
    void endsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileBusy(const BusyShow& show, int rounds);
    // Starts `controller` (not yet started) on `display` rather than the fixture's, and clicks its
    // widgets there: a display the test takes away, so the fixture does not end it.
    void useOwnDisplay(const tandrel::VirtualDisplay& display, QProcess& controller) {
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        programWidgets.try_emplace(&controller, folder.path() + QStringLiteral("/widgets-lost.socket"),
                                   display.name(), controller);
    }
};
using tandrel::eventually;
using tandrel::programEndedCleanly;

TEST_F(ControllerSmoke, WelcomeSingleInstanceDocumentAndQuit) {
    // What an earlier run left in the staging area.
    QDir staging(environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Scene Tandrel"));
    for (const char* name : {"Media-Leftover", "Media-PersistentCache"}) {
        ASSERT_TRUE(staging.mkpath(QString::fromLatin1(name)));
        QFile file(staging.filePath(QString::fromLatin1(name) + QStringLiteral("/clip.mov")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(mediaFolders().size(), 2);

    // A display that another X server on this machine took from us is replaced, and the controller
    // started again on the new one.
    QString welcome;
    for (int attempt = 0; attempt < 3 && welcome.isEmpty(); ++attempt) {
        if (attempt > 0)
            display().restart();
        environment.insert(QStringLiteral("DISPLAY"), display().name());
        start(first);
        ASSERT_TRUE(programsReach([&] {
            return first.waitForFinished(0) ||
                   !(welcome = visibleWindow(QStringLiteral("Welcome to Scene Tandrel"))).isEmpty();
        }));
    }
    ASSERT_EQ(first.state(), QProcess::Running) << "ended with " << first.exitCode();
    // Emptied on a worker as the windows come.
    EXPECT_TRUE(programsReach([&] { return mediaFolders().isEmpty(); }))
        << "what a controller killed before its end left stays: " << mediaFolders().join(' ').toStdString();

    // One copy per user, wherever the environment puts the user's runtime folder.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    start(second);
    QString alert;
    ASSERT_TRUE(programsReach([&] {
        return !(alert = visibleAlert(
                     QStringLiteral("Only one copy of Scene Tandrel can be running at a time."), second))
                    .isEmpty();
    }));
    pressKeys(alert, QStringLiteral("Return"));
    ASSERT_TRUE(programEndedCleanly(second));
    EXPECT_EQ(first.state(), QProcess::Running);

    pressKeys(welcome, QStringLiteral("ctrl+n"));
    EXPECT_TRUE(windowShown(QStringLiteral("Untitled")));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(programEndedCleanly(first));
    EXPECT_EQ(mediaFolders(), QStringList());
}

// The document window of a running controller: the package given on the command line opens in it; going to
// the next slide from the menu plays the show and edits nothing, a slide added does; closing then asks to
// save (Cancel keeps the window); the saved package re-opens equal to what was saved.
TEST_F(ControllerSmoke, DocumentWindowOpensEditsAsksAndSaves) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const auto original = sceneTree(package);

    // The first slide chosen, its row then follows the show.
    const QString slides = QStringLiteral("slideListOutline");
    ASSERT_TRUE(widgets().selectRow(slides, 0));
    pressKeys(window, QStringLiteral("ctrl+Right")); // Playback ▸ Go to Next Slide
    ASSERT_TRUE(programsReach([&] { return widgets().selectedRows(slides) == QStringLiteral("1"); }))
        << "the show did not go to the next slide";
    EXPECT_TRUE(visibleWindow(QStringLiteral("Show*")).isEmpty()) << "playing the show edited it";
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Blank Slide")));
    ASSERT_TRUE(windowShown(QStringLiteral("Show*"))) << "the slide added shows as an unsaved edit";
    // The place the show went to may be on disk by now: that is no edit.
    const auto asked = sceneTree(package);

    pressKeys(window, QStringLiteral("ctrl+w"));
    QString question;
    ASSERT_TRUE(programsReach([&] {
        return !(question = visibleAlert(
                     QStringLiteral("Do you want to save the changes made to the document “Show”?")))
                    .isEmpty();
    }));
    pressKeys(question, QStringLiteral("Escape")); // Cancel
    ASSERT_TRUE(programsReach([&] { return visibleWindow(alertTitle()).isEmpty(); }));
    EXPECT_FALSE(visibleWindow(QStringLiteral("Show*")).isEmpty()) << "Cancel keeps the window";
    EXPECT_EQ(sceneTree(package), asked) << "nothing was written";

    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(windowShown(QStringLiteral("Show")));
    ASSERT_TRUE(programsReach([&] { return modified(package) != before; }));
    const auto saved = sceneTree(package);
    EXPECT_NE(saved, original);

    pressKeys(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(programEndedCleanly(first));

    // Re-opened and saved again unchanged, the package holds the same tree.
    start(first, {package});
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QDateTime reopened = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(package) != reopened; }));
    EXPECT_EQ(sceneTree(package), saved);
    pressKeys(window, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(programEndedCleanly(first));
}

// Stops the main thread of a running program, and only that thread (its other threads go on), until
// released: as a long piece of work on the main thread would hold it. Held only where the thread waits
// for events: stopped anywhere else it may be inside the few instructions where it holds a lock that
// other threads take for an instant (the heap's, its event queue's), which a long piece of work does not
// hold, and on a machine with few processors several threads share one heap lock.
class HeldMainThread {
public:
    explicit HeldMainThread(pid_t program) : program_(program) {}
    ~HeldMainThread() { release(); }
    HeldMainThread(const HeldMainThread&) = delete;
    HeldMainThread& operator=(const HeldMainThread&) = delete;

    // Stops the thread; true when it is stopped, false (and let go) where it was not waiting for events.
    // `attached` says whether it could be stopped at all.
    bool holdWhileWaiting(bool& attached) {
        release();
        int status = 0;
        attached = ::ptrace(PTRACE_SEIZE, program_, nullptr, nullptr) == 0;
        held_ = attached && ::ptrace(PTRACE_INTERRUPT, program_, nullptr, nullptr) == 0 &&
                ::waitpid(program_, &status, __WALL) == program_ && WIFSTOPPED(status);
        if (held_ && waitsForEvents())
            return true;
        release();
        return false;
    }

    void release() {
        if (held_)
            ::ptrace(PTRACE_DETACH, program_, nullptr, nullptr);
        held_ = false;
    }

private:
    // The system call the stopped thread was in (interrupted, it is restarted once let go).
    bool waitsForEvents() const {
        std::ifstream file("/proc/" + std::to_string(program_) + "/task/" + std::to_string(program_) +
                           "/syscall");
        long call = -1;
        if (!(file >> call))
            return false;
        static const std::set<long> waits{
#ifdef SYS_poll
            SYS_poll,
#endif
#ifdef SYS_epoll_wait
            SYS_epoll_wait,
#endif
            SYS_ppoll, SYS_epoll_pwait, SYS_restart_syscall};
        return waits.contains(call);
    }

    pid_t program_;
    bool held_ = false;
};

// The web remote of a running controller serves the open document: its page lists the document's cues, and a
// cue performed through it moves the group to the slide after the cue's mark, as the window shows, without
// editing the document; after New Scene it serves the new one.
TEST_F(ControllerSmoke, TheWebRemoteListsAndPerformsTheDocumentsCues) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    // Off the well-known port, which another controller on this machine may hold.
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));

    std::optional<tandrel::RawHTTPResponse> page;
    ASSERT_TRUE(
        programsReach([&] { return (page = tandrel::rawHTTPRequest(port, "GET", "/")).has_value(); }));
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h1>Show</h1>"), std::string::npos) << page->body;
    EXPECT_NE(page->body.find("<b>Finale</b>"), std::string::npos) << page->body;

    // Rows: S1, Finale, S2, S3; the first slide chosen, its row then follows the show.
    const QString slides = QStringLiteral("slideListOutline");
    ASSERT_TRUE(widgets().selectRow(slides, 0));
    auto performed = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
    ASSERT_TRUE(performed);
    EXPECT_EQ(performed->status, 202);
    EXPECT_NE(performed->body.find("Took cue Finale;"), std::string::npos) << performed->body;
    EXPECT_TRUE(programsReach([&] { return widgets().selectedRows(slides) == QStringLiteral("2"); }))
        << "the group did not move to the cue's slide";
    EXPECT_TRUE(visibleWindow(QStringLiteral("Show*")).isEmpty()) << "the cue edited the document";
    auto unknown = tandrel::rawHTTPRequest(port, "POST", "/api/cue/nothing");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);

    // While the main thread is held (as by a long piece of work there), the page still loads at once and
    // the cue is taken: neither waits for the main thread. The page's own post, which asks to hear once the
    // cue is performed, is answered only when the main thread has performed it: the show's one screen is
    // linked to no player, so it says the cue was performed on the controller, not by every screen.
    tandrel::RawHTTPConnection pagePost("127.0.0.1", port);
    ASSERT_TRUE(pagePost.connected());
    {
        HeldMainThread held(pid_t(first.processId()));
        bool attached = false;
        ASSERT_TRUE(eventually([&] { return held.holdWhileWaiting(attached) || !attached; }) && attached)
            << (attached ? "the main thread never waited for events" : "the main thread cannot be held here");
        auto busy = tandrel::rawHTTPRequest(port, "GET", "/");
        ASSERT_TRUE(busy) << "the page did not answer while the main thread was held";
        EXPECT_EQ(busy->status, 200);
        EXPECT_NE(busy->body.find("<b>Finale</b>"), std::string::npos) << busy->body;
        ASSERT_TRUE(
            pagePost.send("POST /api/cue/Q7kfX2a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\nPrefer: wait=10\r\nContent-Length: 0\r\n\r\n"));
        auto taken = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
        ASSERT_TRUE(taken) << "the cue did not answer while the main thread was held";
        EXPECT_EQ(taken->status, 202);
        pollfd answer{pagePost.socket(), POLLIN, 0};
        EXPECT_EQ(::poll(&answer, 1, 0), 0)
            << "the page heard the cue was performed while the main thread was held";
    }
    const auto heard = pagePost.receive(false);
    ASSERT_TRUE(heard) << "the page's post was never answered";
    EXPECT_EQ(heard->status, 202);
    EXPECT_NE(heard->body.find("Performed cue Finale on the controller; not every screen has taken it yet."),
              std::string::npos)
        << heard->body;

    // A script that ends its sending once it has posted (as `nc -N` does) still hears the cue was
    // performed.
    tandrel::RawHTTPConnection scripted("127.0.0.1", port);
    ASSERT_TRUE(scripted.send("POST /api/cue/Q7kfX2a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nPrefer: wait=2\r\nContent-Length: 0\r\n\r\n"));
    ::shutdown(scripted.socket(), SHUT_WR);
    const auto told = scripted.receive(false);
    ASSERT_TRUE(told) << "a post whose client ended its sending was not answered";
    EXPECT_EQ(told->status, 202);
    EXPECT_NE(told->body.find("Performed cue Finale on the controller"), std::string::npos) << told->body;
    EXPECT_TRUE(scripted.closedByPeer()) << "the connection stayed open once the post was answered";
    EXPECT_TRUE(programsReach([&] {
        auto page = tandrel::rawHTTPRequest(port, "GET", "/");
        return page && page->status == 200;
    })) << "the program goes on once released";

    // A new scene takes the remote over: the page lists its cues (none), and the cue of the show before,
    // pressed on a page still open, is answered so by name.
    pressKeys(window, QStringLiteral("ctrl+n"));
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled")));
    EXPECT_TRUE(programsReach([&] {
        auto page = tandrel::rawHTTPRequest(port, "GET", "/");
        return page && page->body.find("<h1>Untitled</h1>") != std::string::npos &&
               page->body.find("Finale") == std::string::npos;
    })) << "the page did not follow the new scene";
    auto former = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
    ASSERT_TRUE(former);
    EXPECT_EQ(former->status, 409);
    EXPECT_NE(former->body.find("That cue is of “Show”; another document, “Untitled”, took over since."),
              std::string::npos)
        << former->body;
}

// A cue posted to wait for its performance, held by the main thread, outlives the media server when the
// controller is told to end meanwhile: whichever goes first, the controller ends cleanly (under the
// address sanitizer, nothing of the stopped server is touched after it has gone).
TEST_F(ControllerSmoke, ACueWaitingOnTheMainThreadOutlivesTheServerAtTheEnd) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    for (const int quit : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(quit));
        const std::uint16_t port = tandrel::freeProgramPort();
        ASSERT_NE(port, 0);
        start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
        ASSERT_TRUE(windowShown(QStringLiteral("Show")));
        ASSERT_TRUE(programsReach([&] { return tandrel::rawHTTPRequest(port, "GET", "/").has_value(); }));
        std::vector<std::unique_ptr<tandrel::RawHTTPConnection>> waiting;
        {
            HeldMainThread held(pid_t(first.processId()));
            bool attached = false;
            ASSERT_TRUE(eventually([&] { return held.holdWhileWaiting(attached) || !attached; }) && attached)
                << (attached ? "the main thread never waited for events"
                             : "the main thread cannot be held here");
            for (int index = 0; index < 4; ++index) {
                waiting.push_back(std::make_unique<tandrel::RawHTTPConnection>("127.0.0.1", port));
                ASSERT_TRUE(waiting.back()->send(
                    "POST /api/cue/Q7kfX2a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nPrefer: wait=60\r\nContent-Length: 0\r\n\r\n"));
            }
            // Taken by the server (its connections wait) before the end is asked for.
            ASSERT_TRUE(tandrel::rawHTTPRequest(port, "GET", "/").has_value());
            ::kill(static_cast<pid_t>(first.processId()), quit);
        }
        EXPECT_TRUE(programEndedCleanly(first));
    }
}

// On a machine without IPv6 (its sockets refused) the controller serves its web remote on IPv4.
TEST_F(ControllerSmoke, WithoutIPv6TheWebRemoteIsServedOnIPv4) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    first.setChildProcessModifier([] {
        if (!tandrel::test::refuseSocketFamily(AF_INET6))
            ::_exit(97);
    });
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    ASSERT_TRUE(windowShown(QStringLiteral("Show")));
    std::optional<tandrel::RawHTTPResponse> page;
    ASSERT_TRUE(
        programsReach([&] { return (page = tandrel::rawHTTPRequest(port, "GET", "/")).has_value(); }));
    EXPECT_EQ(page->status, 200);
    const auto cue = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
    ASSERT_TRUE(cue);
    EXPECT_EQ(cue->status, 202);
}

// At a low descriptor limit, with hundreds of clients that ask for a large picture and take none of it,
// the controller still answers its page and a cue at once, sends a player its 10 MB clip and saves its
// document: the connections and the files they are sent never take the descriptors its own files need;
// the downloads past their share wait in line for a place (one whose client stopped taking gives its
// own up to them) or are told to come back (503 with Retry-After), and a download told so finds, when it
// comes back, the place of one whose client stopped taking.
TEST_F(ControllerSmoke, AtItsDescriptorLimitTheControllerAnswersAndSaves) {
    QString package;
    {
        tandrel::FakeMainThread mainThread;
        tandrel::setStagingArea((folder.path() + QStringLiteral("/staging")).toStdString());
        auto document = tandrel::SceneDocument::make();
        auto& scene = *document->scene();
        auto composition = scene.groups().front()->composition();
        for (int slide = 1; composition->slides().size() < 3; ++slide)
            composition->insertSlide("S" + std::to_string(slide), tandrel::SlideState{},
                                     composition->items().size(), nullptr);
        scene.insertCue("Q7kfX2a", "Finale", 0, true, nullptr);
        composition->insertCueMark("Q7kfX2a", tandrel::CueMarkState{}, 1, nullptr);
        // Noise: a picture that compresses to nothing less than its megabytes.
        QImage noise(1200, 1000, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int row = 0; row < noise.height(); ++row)
            for (int column = 0; column < noise.width(); ++column)
                noise.setPixel(column, row, random());
        const QString file = folder.path() + QStringLiteral("/Noise.png");
        ASSERT_TRUE(noise.save(file));
        const auto imported = document->mediaContainer()->importFile(file.toStdString());
        composition->slides().front()->insertBaseLayer(
            "L0",
            tandrel::LayerState{
                .name = "Noise", .kind = tandrel::LayerKind::imageFile, .media = imported.rawValue},
            0, nullptr);
        package = savePackage(*document, folder.path(), QStringLiteral("Show"));
    }
    std::string picture;
    for (const auto& entry :
         std::filesystem::directory_iterator((package + QStringLiteral("/Media")).toStdString()))
        picture = "/media/" + entry.path().filename().string();
    ASSERT_FALSE(picture.empty());
    std::string clip(10u << 20, '\0');
    std::generate(clip.begin(), clip.end(), std::mt19937(11));
    std::ofstream((package + QStringLiteral("/Media/Clip.mov")).toStdString(), std::ios::binary) << clip;

    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    first.setChildProcessModifier([] {
        const rlimit low{1024, 1024};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            ::_exit(97);
    });
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    ASSERT_TRUE(programsReach([&] { return tandrel::rawHTTPRequest(port, "GET", "/").has_value(); }));

    // The first slide chosen: its row then follows the show.
    const QString slides = QStringLiteral("slideListOutline");
    ASSERT_TRUE(widgets().selectRow(slides, 0));

    // From a dozen addresses, each within its share of connections; each reader's socket takes a few
    // kilobytes of the picture and no more.
    std::vector<std::unique_ptr<tandrel::RawHTTPConnection>> readers;
    for (int index = 0; index < 700; ++index) {
        readers.push_back(std::make_unique<tandrel::RawHTTPConnection>(
            "127.0.0.1", port, "127.0.0." + std::to_string(2 + index % 12), 30, 4096));
        readers.back()->send("GET " + picture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    const auto page = tandrel::rawHTTPRequest(port, "GET", "/");
    ASSERT_TRUE(page) << "the page went unanswered";
    EXPECT_EQ(page->status, 200);
    const auto cue = tandrel::rawHTTPRequest(port, "POST", "/api/cue/Q7kfX2a");
    ASSERT_TRUE(cue) << "the cue went unanswered";
    EXPECT_EQ(cue->status, 202);
    // Rows: S1, Finale, S2, S3.
    ASSERT_TRUE(programsReach([&] { return widgets().selectedRows(slides) == QStringLiteral("2"); }))
        << "the cue did not move the group";
    std::optional<tandrel::RawHTTPResponse> download;
    EXPECT_TRUE(programsReach([&] {
        return tandrel::servedOrRefusedForGood(port, "/media/Clip.mov", download);
    })) << "the clip was never sent";
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_TRUE(download->body == clip) << "the clip came with " << download->body.size() << " bytes";
    // Sent while the readers still hold their downloads (a connection and a file each), not once their
    // idle time has cut them all off.
    const auto held = std::distance(
        std::filesystem::directory_iterator("/proc/" + std::to_string(first.processId()) + "/fd"), {});
    EXPECT_GT(held, static_cast<long>(tandrel::HTTPDescriptorShare::boundsFor(1024).files));
    const QDateTime before = modified(package);
    pressKeys(window, QStringLiteral("ctrl+s"));
    EXPECT_TRUE(windowShown(QStringLiteral("Show"))) << "the document was not saved";
    EXPECT_TRUE(programsReach([&] { return modified(package) != before; }));
    // Every reader was let in or told when to come back: none waits unaccepted. Which of the two depends
    // on how soon the stalled ones gave their places to those waiting in line.
    for (auto& reader : readers) {
        auto head = reader->receive(true);
        ASSERT_TRUE(head) << "a reader was never answered";
        EXPECT_TRUE(head->servedOrToldWhenToComeBack()) << head->status;
    }
    readers.clear();
    pressKeys(window, QStringLiteral("ctrl+q"));
    EXPECT_TRUE(programEndedCleanly(first));
}

// The show stays online while one of its windows is open: a new document's window takes the network (and
// the web remote), and once it closes the show's window has them again, although this display has no window
// manager to make that window key.
TEST_F(ControllerSmoke, ClosingANewDocumentLeavesTheShowOnline) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString show;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), show));
    auto network = [&](const QString& window) {
        return widgets().ask(QStringLiteral("text ") + window + QStringLiteral("/network"));
    };
    auto remoteTitle = [&](const std::string& title) {
        auto page = tandrel::rawHTTPRequest(port, "GET", "/");
        return page && page->body.find("<h1>" + title + "</h1>") != std::string::npos;
    };
    ASSERT_TRUE(programsReach([&] { return network(QStringLiteral("Show")) == QStringLiteral("Online"); }));

    pressKeys(show, QStringLiteral("ctrl+n"));
    QString untitled;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled));
    ASSERT_TRUE(
        programsReach([&] { return network(QStringLiteral("Untitled")) == QStringLiteral("Online"); }));
    ASSERT_TRUE(programsReach([&] { return remoteTitle("Untitled"); }));

    pressKeys(untitled, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Untitled")).isEmpty(); }));
    EXPECT_TRUE(programsReach([&] { return network(QStringLiteral("Show")) == QStringLiteral("Online"); }))
        << network(QStringLiteral("Show")).toStdString();
    EXPECT_TRUE(programsReach([&] { return remoteTitle("Show"); }));
}

// Slides copied in a show reopened from its package paste into a new document with their pictures, as the
// slides of a document never saved do.
// A show whose first slide shows a red picture kept in the package; `media` is its name there.
QString makePictureShow(const QString& folder, const QString& name, std::string* media = nullptr) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto composition = document->scene()->groups().front()->composition();
    const QString picture = folder + QStringLiteral("/s01_red.png");
    QImage red(64, 36, QImage::Format_RGB32);
    red.fill(Qt::red);
    if (!red.save(picture))
        return {};
    const auto imported = document->mediaContainer()->importFile(picture.toStdString());
    auto slide = composition->insertSlide("R", tandrel::SlideState{.name = "s01_red"}, 0, nullptr);
    slide->insertBaseLayer("L",
                           tandrel::LayerState{.name = "s01_red",
                                               .kind = tandrel::LayerKind::imageFile,
                                               .media = imported.rawValue},
                           0, nullptr);
    if (media)
        *media = imported.rawValue;
    return savePackage(*document, folder, name);
}

TEST_F(ControllerSmoke, SlidesOfAReopenedShowPasteIntoANewDocument) {
    const QString package = makePictureShow(folder.path(), QStringLiteral("Show1"));
    ASSERT_FALSE(package.isEmpty());
    startOnFreePort(first, {package});
    QString show;
    ASSERT_TRUE(windowShown(QStringLiteral("Show1"), show));
    const QString showList = QStringLiteral("Show1/slideListOutline");
    ASSERT_TRUE(widgets().selectRow(showList, 0));
    pressKeys(show, QStringLiteral("ctrl+c"));

    pressKeys(show, QStringLiteral("ctrl+n"));
    QString untitled;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled));
    const QString newList = QStringLiteral("Untitled/slideListOutline");
    int rows = -1;
    ASSERT_TRUE(programsReach([&] { return (rows = widgets().rowCount(newList)) > 0; }));
    ASSERT_TRUE(widgets().selectRow(newList, 0));
    pressKeys(untitled, QStringLiteral("ctrl+v"));
    EXPECT_TRUE(programsReach([&] { return widgets().rowCount(newList) == rows + 1; }))
        << "no slide pasted; the sheet says: "
        << widgets().text(QStringLiteral("Untitled/qt_msgbox_informativelabel")).toStdString();
}

// Working in another document's window leaves the show with its document: the remote page names it
// and its media are served while the other window is the active one. Without a window manager a new
// document's window takes the keys: Ctrl+W typed next closes it, not the window underneath.
TEST_F(ControllerSmoke, TheShowStaysWithItsDocumentWhicheverWindowIsWorkedIn) {
    std::string media;
    const QString package = makePictureShow(folder.path(), QStringLiteral("Show"), &media);
    ASSERT_FALSE(package.isEmpty());
    const std::uint16_t port = tandrel::freeProgramPort();
    ASSERT_NE(port, 0);
    start(first, {QStringLiteral("-MediaServerPort"), QString::number(port), package});
    QString show;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), show));
    auto online = [&](const char* window) {
        return widgets().ask(QStringLiteral("text %1/network").arg(QLatin1String(window))) ==
               QStringLiteral("Online");
    };
    auto remoteNames = [&](const std::string& title) {
        auto page = tandrel::rawHTTPRequest(port, "GET", "/");
        return page && page->body.find("<h1>" + title + "</h1>") != std::string::npos;
    };
    auto mediaServed = [&] {
        auto reply = tandrel::rawHTTPRequest(port, "GET", "/media/" + media);
        return reply && reply->status == 200;
    };
    ASSERT_TRUE(programsReach([&] { return online("Show") && mediaServed(); }));
    // Without a window manager a window comes to the top only when asked to.
    auto raise = [](const QString& window) { xdotool({QStringLiteral("windowraise"), window}); };

    // Ctrl+N, then Ctrl+W typed as it comes, the keys going wherever they go now.
    pressKeys(show, QStringLiteral("ctrl+n"));
    QString untitled;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled));
    ASSERT_TRUE(programsReach([&] { return online("Untitled"); }));
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+w")});
    EXPECT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Untitled")).isEmpty(); }));
    ASSERT_FALSE(visibleWindow(QStringLiteral("Show")).isEmpty()) << "the window underneath closed";
    ASSERT_TRUE(programsReach([&] { return online("Show"); }));

    // A new document takes the show; Turn Online in the show's window takes it back.
    pressKeys(show, QStringLiteral("ctrl+n"));
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled));
    ASSERT_TRUE(programsReach([&] { return online("Untitled"); }));
    raise(show);
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("Show/network")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Turn Online")));
    ASSERT_TRUE(programsReach([&] { return online("Show") && remoteNames("Show"); }));

    // A click on the new document's slide list makes its window the active one (its Slide pane
    // shows): the show stays.
    raise(untitled);
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("Untitled/slideListOutline")));
    ASSERT_TRUE(programsReach([&] {
        return !widgets().rect(QStringLiteral("Untitled/inspectorTitle2")).isEmpty();
    })) << "the window did not become active";
    EXPECT_TRUE(online("Show"));
    EXPECT_FALSE(online("Untitled"));
    EXPECT_TRUE(remoteNames("Show"));
    EXPECT_TRUE(mediaServed()) << "the show's media are not served";
}

// The first save of a new document offers the user's documents folder, not the folder the program was
// started in.
TEST_F(ControllerSmoke, TheFirstSaveAndTheOpenDialogOfferTheDocumentsFolder) {
    const QString documents = environment.value(QStringLiteral("HOME")) + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    first.setWorkingDirectory(folder.path());
    startOnFreePort(first, {});
    // The dialog that `keys` open in `window` starts in the documents folder; it is then cancelled.
    auto startsInDocuments = [&](const QString& window, const char* keys, const QString& title,
                                 const QString& folderField) {
        pressKeys(window, QLatin1String(keys));
        QString dialog;
        ASSERT_TRUE(windowShown(title, dialog));
        QString shown;
        EXPECT_TRUE(programsReach([&] { return (shown = widgets().text(folderField)) == documents; }))
            << title.toStdString() << ": " << shown.toStdString();
        pressKeys(dialog, QStringLiteral("Escape"));
        ASSERT_TRUE(programsReach([&] { return visibleWindow(title).isEmpty(); }));
    };
    QString welcome;
    ASSERT_TRUE(windowShown(QStringLiteral("Welcome to Scene Tandrel"), welcome));
    // The Open dialog first: a dialog starts where the one before it was left.
    startsInDocuments(welcome, "ctrl+o", QStringLiteral("Open Scene"),
                      QStringLiteral("openSceneDialog/lookInCombo"));
    ASSERT_TRUE(windowShown(QStringLiteral("Welcome to Scene Tandrel"), welcome));
    pressKeys(welcome, QStringLiteral("ctrl+n"));
    QString untitled;
    ASSERT_TRUE(windowShown(QStringLiteral("Untitled"), untitled));
    startsInDocuments(untitled, "ctrl+s", QStringLiteral("Save Scene"), QStringLiteral("lookInCombo"));
}

// With a cue mark selected in the slide list, the item inspector is headed "Cue", as the toolbar's control
// says, not "Slide".
TEST_F(ControllerSmoke, TheItemInspectorIsHeadedCueForACueMark) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    startOnFreePort(first, {package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("Show/slideListOutline"), 1)); // the cue's mark
    QString heading;
    EXPECT_TRUE(programsReach([&] {
        return (heading = widgets().text(QStringLiteral("Show/inspectorTitle2"))) == QStringLiteral("Cue");
    })) << heading.toStdString();
    ASSERT_TRUE(widgets().selectRow(QStringLiteral("Show/slideListOutline"), 0));
    EXPECT_TRUE(programsReach([&] {
        return (heading = widgets().text(QStringLiteral("Show/inspectorTitle2"))) == QStringLiteral("Slide");
    })) << heading.toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The controller never leaves the operator without a window: a cancelled open dialog and a recent document
// that is gone bring the welcome window back; the open dialog opens a scene package (a folder) as the
// document instead of walking into it.
TEST_F(ControllerSmoke, TheWelcomeWindowComesBackAndTheOpenDialogOpensPackages) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    const QString gone =
        folder.path() + QStringLiteral("/Gone.") + QString::fromUtf8(tandrel::scenePackageExtension.data());
    QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).mkpath(QStringLiteral("Tandrel"));
    writeFile(environment.value(QStringLiteral("XDG_CONFIG_HOME")) +
                  QStringLiteral("/Tandrel/scene-tandrel.json"),
              QStringLiteral("{\"RecentDocuments\": [\"%1\"]}").arg(gone).toUtf8());
    start(first);
    const QString title = QStringLiteral("Welcome to Scene Tandrel");
    QString welcome;
    ASSERT_TRUE(windowShown(title, welcome));

    QString dialog;
    pressKeys(welcome, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(windowShown(QStringLiteral("Open Scene"), dialog));
    pressKeys(dialog, QStringLiteral("Escape"));
    // Gone before the next one opens, so that what is typed later goes to that one.
    ASSERT_TRUE(programsReach([&] { return visibleWindow(QStringLiteral("Open Scene")).isEmpty(); }));
    EXPECT_TRUE(windowShown(title, welcome)) << "a cancelled open shows the welcome window again";

    // A double-click on the recent document that is gone.
    QRect recent;
    ASSERT_TRUE(
        programsReach([&] { return !(recent = widgets().row(QStringLiteral("recentsList"), 0)).isEmpty(); }));
    movePointer(recent.center());
    doubleClick();
    QString alert;
    ASSERT_TRUE(programsReach([&] {
        return !(alert = visibleAlert(QStringLiteral("The document “Gone.") +
                                      QString::fromUtf8(tandrel::scenePackageExtension.data()) +
                                      QStringLiteral("” could not be opened.")))
                    .isEmpty();
    }));
    pressKeys(alert, QStringLiteral("Return"));
    EXPECT_TRUE(windowShown(title, welcome))
        << "a recent document that could not be opened shows the welcome window again";
    ASSERT_EQ(first.state(), QProcess::Running);

    pressKeys(welcome, QStringLiteral("ctrl+o"));
    ASSERT_TRUE(windowShown(QStringLiteral("Open Scene"), dialog));
    // Typed until the dialog shows the whole path: a loaded machine may lose keys typed before the
    // field has the focus.
    ASSERT_TRUE(programsReach([&] {
        if (widgets().text(QStringLiteral("openSceneDialog/fileNameEdit")) == package)
            return true;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), package});
        return false;
    })) << widgets().text(QStringLiteral("openSceneDialog/fileNameEdit")).toStdString();
    pressKeys(dialog, QStringLiteral("Return"));
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window)) << "the package opens as the document";

    // Closing the last document brings the welcome window back; closing that ends the program.
    pressKeys(window, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(windowShown(title, welcome));
    pressKeys(welcome, QStringLiteral("ctrl+w"));
    ASSERT_TRUE(programEndedCleanly(first));
}

// Keys held on an X server that repeats them, as an operator holds them: each command acts once, on
// the window its first press went to. Ctrl+W held on the last show closes it and leaves the welcome
// window up (its repeats closed that too, and the program ended); Ctrl+O held there opens one dialog,
// Ctrl+N one show; a cue's digit or Go to Next Slide held moves the screens once.
TEST_F(ControllerSmoke, AHeldKeyActsOnceOnTheWindowItsFirstPressWentTo) {
    // A display of the test's own, repeating soon and often, so that a hold of a second gives some
    // forty repeats; keys go through XTEST, as from a keyboard.
    tandrel::VirtualDisplay repeating("1280x800x24");
    ASSERT_FALSE(repeating.name().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(repeating.runClient(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"),
                                                             QStringLiteral("200"), QStringLiteral("40")}));
    auto on = [&](const QStringList& arguments) { return tandrel::xdotool(arguments, repeating.name()); };
    auto shownThere = [&](const QString& title) { return tandrel::visibleWindow(title, repeating.name()); };
    // Rows: S1, Finale, S2, S3.
    const QString package = makePackage(folder.path(), QStringLiteral("Show"), {{"Q7kfX2a", "Finale"}});
    useOwnDisplay(repeating, first);
    start(first, {package});
    const QString welcomeTitle = QStringLiteral("Welcome to Scene Tandrel");
    QString show;
    ASSERT_TRUE(tandrel::windowShown(QStringLiteral("Show"), repeating.name(), first.processId(), show));

    // Holds `keys` on the window `window` until `acted` and for a second after (the operator's hold
    // itself: the server repeats the keys while it lasts), then lets go.
    auto hold = [&](const QString& window, const QString& keys, auto acted) {
        on({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        on({QStringLiteral("keydown"), keys});
        const bool done = programsReach([&] { return first.waitForFinished(0) || acted(); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        on({QStringLiteral("keyup"), keys});
        return done && first.state() == QProcess::Running;
    };
    // Whether the welcome window is shown once the program has taken every key typed before: a press
    // of Alt, typed after them, shows its launch switch.
    auto welcomeUpAfterTheKeys = [&] {
        on({QStringLiteral("keydown"), QStringLiteral("alt")});
        const bool switchShown = programsReach([&] {
            return first.waitForFinished(0) || widgets(first).text(QStringLiteral("showAtLaunchCheckbox")) ==
                                                   QStringLiteral("Show this window at launch");
        });
        on({QStringLiteral("keyup"), QStringLiteral("alt")});
        return switchShown && first.state() == QProcess::Running && !shownThere(welcomeTitle).isEmpty();
    };

    // The show's keys held on the first slide move the screens once, to the slide after the cue: Go
    // to Next Slide goes no further; a cue's digit, which would go to the same slide again, is seen
    // taken once as the first slide, chosen again while the key is still held, stays chosen.
    const QString slides = QStringLiteral("slideListOutline");
    const struct {
        const char* keys;
        bool chooseAgain;
    } showKeys[] = {{"1", true}, {"ctrl+Right", false}};
    for (const auto& [keys, chooseAgain] : showKeys) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(widgets(first).selectRow(slides, 0));
        on({QStringLiteral("keydown"), QString::fromLatin1(keys)});
        const bool moved =
            programsReach([&] { return widgets(first).selectedRows(slides) == QStringLiteral("2"); });
        const bool chosen = !chooseAgain || (moved && widgets(first).selectRow(slides, 0));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const QString afterTheHold = widgets(first).selectedRows(slides);
        on({QStringLiteral("keyup"), QString::fromLatin1(keys)});
        ASSERT_TRUE(moved);
        EXPECT_TRUE(chosen && afterTheHold == QLatin1String(chooseAgain ? "0" : "2"))
            << "the held key moved the screens again, to row " << afterTheHold.toStdString();
    }

    ASSERT_TRUE(hold(show, QStringLiteral("ctrl+w"), [&] { return !shownThere(welcomeTitle).isEmpty(); }));
    ASSERT_TRUE(welcomeUpAfterTheKeys())
        << "the program ended (status " << first.exitCode() << ") or the welcome window went";
    EXPECT_TRUE(shownThere(QStringLiteral("Show")).isEmpty());

    // Ctrl+O held there opens one dialog.
    ASSERT_TRUE(hold(shownThere(welcomeTitle), QStringLiteral("ctrl+o"),
                     [&] { return !shownThere(QStringLiteral("Open Scene")).isEmpty(); }));
    EXPECT_EQ(tandrel::visibleWindowTitles(repeating.name()).count(QStringLiteral("Open Scene")), 1);
    pressKeys(shownThere(QStringLiteral("Open Scene")), QStringLiteral("Escape"), repeating.name());
    ASSERT_TRUE(programsReach([&] { return shownThere(QStringLiteral("Open Scene")).isEmpty(); }));

    QString untitled;
    ASSERT_TRUE(hold(shownThere(welcomeTitle), QStringLiteral("ctrl+n"),
                     [&] { return !(untitled = shownThere(QStringLiteral("Untitled"))).isEmpty(); }));
    // Ctrl+W typed once closes the one show it opened, and the welcome window comes back.
    pressKeys(untitled, QStringLiteral("ctrl+w"), repeating.name());
    EXPECT_TRUE(programsReach([&] { return !shownThere(welcomeTitle).isEmpty(); }))
        << "windows shown: " << tandrel::visibleWindowTitles(repeating.name()).toStdString();
    ASSERT_TRUE(welcomeUpAfterTheKeys());
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    EXPECT_TRUE(programEndedCleanly(first));
}

// Terminated (SIGTERM) with an edit not yet saved, the controller writes it in place without asking and ends,
// emptying the staging area; terminated while a start-up alert waits for an answer, it ends all the same.
TEST_F(ControllerSmoke, TerminationKeepsTheEditsAndEndsAlsoDuringAStartUpAlert) {
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const auto original = sceneTree(package);
    ASSERT_TRUE(widgets().clickWidget(QStringLiteral("documentToolbar/add")));
    ASSERT_TRUE(widgets().clickMenuItem(QStringLiteral("Add Blank Slide"))); // an edit
    ASSERT_TRUE(windowShown(QStringLiteral("Show*")));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(programEndedCleanly(first)) << "a save question held the controller";
    EXPECT_NE(sceneTree(package), original) << "the edit was written in place";
    EXPECT_EQ(mediaFolders(), QStringList());

    const QString extension = QString::fromUtf8(tandrel::scenePackageExtension.data());
    const QString broken = folder.path() + QStringLiteral("/Broken.") + extension;
    QDir().mkpath(broken);
    writeFile(broken + QStringLiteral("/Scene.plist"), "not a property list");
    start(first, {broken});
    ASSERT_TRUE(programsReach([&] {
        return !visibleAlert(QStringLiteral("The document “Broken.") + extension +
                             QStringLiteral("” could not be opened."))
                    .isEmpty();
    }));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(programEndedCleanly(first)) << "the signal was lost to the alert";
}

// On a screen smaller than the windows would like (1280 × 720), the document window and Preferences open
// wholly on it.
TEST_F(ControllerSmoke, WindowsOpenWhollyOnASmallScreen) {
    tandrel::VirtualDisplay small(QStringLiteral("1280x720x24"));
    ASSERT_FALSE(small.name().isEmpty()) << "Xvfb did not start";
    environment.insert(QStringLiteral("DISPLAY"), small.name());
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    start(first, {package});
    QString window;
    ASSERT_TRUE(programsReach(
        [&] { return !(window = visibleWindow(QStringLiteral("Show"), small.name())).isEmpty(); }));
    auto onScreen = [&](const QString& shown) {
        QStringList geometry;
        if (!programsReach([&] { return (geometry = windowGeometry(shown, small.name())).size() == 4; }))
            return QStringLiteral("no geometry");
        const QRect frame(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
        return QRect(0, 0, 1280, 720).contains(frame) ? QString() : geometry.join(QLatin1Char(' '));
    };
    EXPECT_EQ(onScreen(window), QString());

    pressKeys(window, QStringLiteral("ctrl+comma"), small.name());
    QString preferences;
    ASSERT_TRUE(programsReach([&] {
        for (const char* title : {"General", "Networking", "Diagnostics", "Updates"})
            if (!(preferences = visibleWindow(QString::fromLatin1(title), small.name())).isEmpty())
                return true;
        return false;
    }));
    EXPECT_EQ(onScreen(preferences), QString());

    first.terminate();
    ASSERT_TRUE(programEndedCleanly(first));
}

// Files that cannot simply open: a damaged package gets an error that names it, one from a newer format the
// question whether to downgrade a copy, a gamma tool's file opens as an untitled import; none is written to.
TEST_F(ControllerSmoke, DamagedNewerAndGammaToolFilesExplainAskOrImportAndWriteNothing) {
    const QString extension = QString::fromUtf8(tandrel::scenePackageExtension.data());
    const QString broken = folder.path() + QStringLiteral("/Broken.") + extension;
    QDir().mkpath(broken);
    writeFile(broken + QStringLiteral("/Scene.plist"), "not a property list");
    const QString future = makePackage(folder.path(), QStringLiteral("Future"));
    auto tree = sceneTree(future);
    tree["formatVersion"] = 99;
    const auto bytes = tandrel::plistBytes(tree, tandrel::PlistFormat::binary);
    writeFile(future + QStringLiteral("/Scene.plist"),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const QByteArray brokenBefore = readFile(broken + QStringLiteral("/Scene.plist"));
    const QByteArray futureBefore = readFile(future + QStringLiteral("/Scene.plist"));

    // A gamma tool's file is imported into an untitled document under its name.
    const QString curves =
        folder.path() + QStringLiteral("/Curves.") + QString::fromUtf8(tandrel::gammaToolExtension.data());
    const auto curvesBytes = tandrel::plistBytes(tandrel::Json::object(), tandrel::PlistFormat::xml);
    writeFile(curves,
              QByteArray(reinterpret_cast<const char*>(curvesBytes.data()), qsizetype(curvesBytes.size())));
    const QByteArray curvesBefore = readFile(curves);

    start(first, {broken, future, curves});
    QString alert;
    const QString error =
        QStringLiteral("The document “Broken.") + extension + QStringLiteral("” could not be opened.");
    ASSERT_TRUE(programsReach([&] { return !(alert = visibleAlert(error)).isEmpty(); }));
    pressKeys(alert, QStringLiteral("Return"));
    const QString question = QStringLiteral("Downgrade “Future” to current document format?");
    ASSERT_TRUE(programsReach([&] { return !(alert = visibleAlert(question)).isEmpty(); }));
    pressKeys(alert, QStringLiteral("Escape")); // Cancel
    ASSERT_TRUE(programsReach([&] { return visibleWindow(alertTitle()).isEmpty(); }));
    EXPECT_TRUE(visibleWindow(QStringLiteral("Future")).isEmpty()) << "a cancelled downgrade opens nothing";
    EXPECT_TRUE(windowShown(QStringLiteral("Curves")));

    first.terminate();
    ASSERT_TRUE(programEndedCleanly(first));
    EXPECT_EQ(readFile(broken + QStringLiteral("/Scene.plist")), brokenBefore);
    EXPECT_EQ(readFile(future + QStringLiteral("/Scene.plist")), futureBefore);
    EXPECT_EQ(readFile(curves), curvesBefore);
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.") + extension}, QDir::Dirs).size(), 2)
        << "no copy was written";
}

// The layer list of a running controller: two pictures and a video dragged from another program onto the
// list's empty area become base layers of the current slide; the space bar makes the first of them the one
// the players show, Delete removes the second, undo brings it back, and the saved package holds the three
// layers with their files in its "Media" folder. A screenshot of the list with its video layer shown is kept
// beside the test's output.
TEST_F(ControllerSmoke, LayerListTakesDroppedFilesEditsUndoesAndSaves) {
    const auto clip = tandrel::sharedClip("Clip.mov", "testsrc=duration=2:size=160x90:rate=25");
    if (!clip)
        GTEST_SKIP() << "no ffmpeg to make the clip";
    const QString package = makePackage(folder.path(), QStringLiteral("Show"));
    QStringList files;
    for (const char* name : {"Red", "Green"}) {
        files << folder.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
        QImage picture(64, 36, QImage::Format_RGB32);
        picture.fill(QColor(QString::fromLatin1(name).toLower()));
        ASSERT_TRUE(picture.save(files.back()));
    }
    files << QString::fromStdString(clip->string());

    start(first, {package});
    QString window;
    ASSERT_TRUE(windowShown(QStringLiteral("Show"), window));
    const QString list = QStringLiteral("layerListOutline");
    QRect listArea;
    ASSERT_TRUE(programsReach([&] { return !(listArea = widgets().rect(list)).isEmpty(); }));

    // The empty area of the layer list, below its rows.
    ASSERT_TRUE(dropFiles(files, QPoint(listArea.center().x(), listArea.bottom() - listArea.height() / 8),
                          widgets(), environment,
                          [&] { return !visibleWindow(QStringLiteral("Show*")).isEmpty(); }));

    // The first base layer (the first row of the list's second section) selected, which focuses the
    // list.
    ASSERT_TRUE(widgets().selectRow(list, QStringLiteral("1.0")));
    // The first slide with base layers, as saved.
    auto savedSlide = [&] {
        std::vector<tandrel::Json> slides;
        objectsWithKey(sceneTree(package), "bases", slides);
        return slides.empty() ? tandrel::Json() : slides.front();
    };
    auto shownBase = [](const tandrel::Json& slide, std::size_t index) {
        return slide.contains("baseSelection") && slide["bases"].size() > index &&
               slide["baseSelection"].dump().find(slide["bases"][index].get<std::string>()) !=
                   std::string::npos;
    };
    // Keys pressed at once may land in one undo step: each step is saved before the next. A save's
    // time stamp alone would not tell which save wrote the package (the controller autosaves an
    // edited document too): the wait is for the saved slide that shows the step's effect.
    auto pressAndSave = [&](std::initializer_list<const char*> keys, auto saved) {
        for (const char* key : keys)
            pressKeys(window, QString::fromLatin1(key));
        pressKeys(window, QStringLiteral("ctrl+s"));
        return programsReach([&] { return saved(savedSlide()); });
    };
    auto holdsBases = [](std::size_t count) {
        return [count](const tandrel::Json& slide) {
            return slide.contains("bases") && slide["bases"].size() == count;
        };
    };
    EXPECT_TRUE(pressAndSave({"space"}, [&](const tandrel::Json& slide) { return shownBase(slide, 0); }))
        << "the space bar made the first layer the shown one: " << savedSlide().dump();
    EXPECT_TRUE(pressAndSave({"Down", "Delete"}, holdsBases(2)))
        << "the second layer deleted: " << savedSlide().dump();
    ASSERT_TRUE(pressAndSave({"ctrl+z"}, holdsBases(3))) << "the delete undone: " << savedSlide().dump();

    const tandrel::Json slide = savedSlide();
    std::vector<std::string> names, media;
    for (const auto& identifier : slide["bases"]) {
        const auto& layer = slide["base"][identifier.get<std::string>()];
        names.push_back(layer["name"].get<std::string>());
        media.push_back(layer["media"].get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Clip"}));
    for (const auto& name : media)
        EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Media/") + QString::fromStdString(name)))
            << name;
    EXPECT_TRUE(shownBase(slide, 0)) << "the undo keeps the first layer the shown one: " << slide.dump();

    // The video shown again, for the screenshot.
    ASSERT_TRUE(widgets().selectRow(list, QStringLiteral("1.2")));
    pressKeys(window, QStringLiteral("space"));
    const QString shot = testOutputPath(QStringLiteral("layer-list.png"));
    // The preview shows the playing clip's colour bars, not a blank pane,
    // once the clip has started again.
    int coloured = 0;
    EXPECT_TRUE(programsReach([&] {
        if (!display().runClient(QStringLiteral(DRAG_SOURCE), {QStringLiteral("shot"), shot}))
            return false;
        const QImage preview = QImage(shot).copy(widgets().rect(QStringLiteral("previewView")));
        coloured = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x)
                coloured += preview.pixelColor(x, y).hsvSaturation() > 128 ? 1 : 0;
        return coloured > 1000;
    })) << "the preview shows no picture: "
        << coloured << " coloured pixels";
    ASSERT_TRUE(pressAndSave({}, [&](const tandrel::Json& slide) { return shownBase(slide, 2); }))
        << "the clip shown again: " << savedSlide().dump();
    pressKeys(window, QStringLiteral("ctrl+q"));
    EXPECT_TRUE(programEndedCleanly(first));
}

// A scene package whose groups and players are named as `groups` gives them (a group's name, then
// its players' names).
QString makeShowPackage(const QString& folder, const QString& name,
                        const std::vector<std::vector<std::string>>& groups) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    for (const auto& group : groups) {
        scene.insertGroup(tandrel::PlayerGroup::makeRecord(group.front()), 0, true, nullptr);
        for (std::size_t player = 1; player < group.size(); ++player) {
            tandrel::PlayerData record;
            record.name = group[player];
            scene.insertPlayer(record, scene.groups().back(), false, nullptr);
        }
    }
    scene.removeGroup(0, nullptr);
    return savePackage(*document, folder, name);
}

// The saved scene's groups, each its name followed by its players' names.
std::vector<std::vector<std::string>> savedGroups(const QString& package) {
    const auto tree = sceneTree(package);
    std::vector<std::vector<std::string>> groups;
    if (!tree.is_object() || !tree.contains("groups"))
        return groups;
    for (const auto& group : tree["groups"]) {
        groups.push_back({group["group"].value("name", std::string())});
        for (const auto& screen : group["screens"])
            groups.back().push_back(screen.value("name", std::string()));
    }
    return groups;
}

// The player list of two open documents placed side by side: a screen deleted with the Delete key and
// brought back with Ctrl+Z, a group copied from one document and pasted into the other with its screen; the
// saved package holds the tree the list showed. (Drags are driven in the list's own tests: under Xvfb
// without a window manager, a drag started with xdotool never reaches its target.)
TEST_F(ControllerSmoke, PlayerListDeletesUndoesCopiesAndPastesBetweenDocuments) {
    const QString alpha = makeShowPackage(folder.path(), QStringLiteral("Alpha"),
                                          {{"Stage", "Left", "Right"}, {"Hall", "Side"}});
    const QString beta = makeShowPackage(folder.path(), QStringLiteral("Beta"), {{"Foyer", "Door"}});
    start(first, {alpha, beta});
    QString alphaWindow, betaWindow;
    ASSERT_TRUE(programsReach([&] {
        alphaWindow = visibleWindow(QStringLiteral("Alpha"));
        betaWindow = visibleWindow(QStringLiteral("Beta"));
        return !alphaWindow.isEmpty() && !betaWindow.isEmpty();
    }));
    // Rows of the player lists: a group's, or a screen's inside its group ("0.1").
    auto select = [&](const QString& window, const QString& document, const char* row) {
        // The two windows lie one over the other: the document's is raised first.
        xdotool({QStringLiteral("windowraise"), window});
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return widgets().selectRow(document + QStringLiteral("/playerListOutline"), QString::fromLatin1(row));
    };
    const QString edited = QStringLiteral("Alpha*");

    ASSERT_TRUE(select(alphaWindow, QStringLiteral("Alpha"), "0.1")); // Right
    pressKeys(alphaWindow, QStringLiteral("Delete"));
    ASSERT_TRUE(windowShown(edited)) << "the delete is an edit";
    pressKeys(alphaWindow, QStringLiteral("ctrl+z")); // the saved tree shows Right back
    ASSERT_TRUE(programsReach([&] {
        return widgets().item(QStringLiteral("Alpha/playerListOutline"), QStringLiteral("Right")).isValid();
    })) << "the undo brings the screen back";

    ASSERT_TRUE(select(betaWindow, QStringLiteral("Beta"), "0")); // Foyer
    pressKeys(betaWindow, QStringLiteral("ctrl+c"));
    ASSERT_TRUE(select(alphaWindow, QStringLiteral("Alpha"), "1")); // Hall
    pressKeys(alphaWindow, QStringLiteral("ctrl+v"));
    ASSERT_TRUE(programsReach([&] {
        return widgets().rowCount(QStringLiteral("Alpha/playerListOutline")) == 3;
    })) << "the group is pasted";

    const QDateTime before = modified(alpha);
    pressKeys(alphaWindow, QStringLiteral("ctrl+s"));
    ASSERT_TRUE(programsReach([&] { return modified(alpha) != before; }));
    EXPECT_EQ(savedGroups(alpha), (std::vector<std::vector<std::string>>{
                                      {"Stage", "Left", "Right"}, {"Hall", "Side"}, {"Foyer", "Door"}}));
    screenshot().save(folder.path() + QStringLiteral("/player-list.png"));
    if (qEnvironmentVariableIsSet("TANDREL_SCREENSHOT"))
        screenshot().save(qEnvironmentVariable("TANDREL_SCREENSHOT"));

    pressKeys(alphaWindow, QStringLiteral("ctrl+q"));
    ASSERT_TRUE(programEndedCleanly(first));
}

} // namespace

// A show whose first slide holds very large stills (their thumbnails and pictures take a while to
// make) between two small ones, so that whichever end the thumbnails are made from, a small one's
// is saved while a large one's is being made; its other slides hold small stills and, `withClip`
// where ffmpeg is at hand, a clip; a cue on the first slide.
QString busyShowPackage(const QString& folder, bool withClip = true) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto& scene = *document->scene();
    auto composition = scene.groups().front()->composition();
    auto addSlide = [&](const std::vector<std::pair<std::string, tandrel::LayerKind>>& media) {
        const std::string name = "S" + std::to_string(composition->slides().size());
        auto slide = composition->insertSlide(name, tandrel::SlideState{.name = name},
                                              composition->items().size(), nullptr);
        for (const auto& [file, kind] : media) {
            const auto imported = document->mediaContainer()->importFile(file);
            slide->insertBaseLayer(
                "L" + std::to_string(slide->baseLayers().size()),
                tandrel::LayerState{.name = "Layer", .kind = kind, .media = imported.rawValue}, 0, nullptr);
        }
    };
    auto still = [&](const QString& name, const QColor& colour) {
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(file);
        return std::pair(file.toStdString(), tandrel::LayerKind::imageFile);
    };
    const std::string huge = tandrel::testing::hugePngPicture(30, 160, 60, 16000, 16000);
    std::vector<std::pair<std::string, tandrel::LayerKind>> first{still(QStringLiteral("SmallA"), Qt::red)};
    for (int index = 0; index < 3; ++index) {
        first.emplace_back((folder + QStringLiteral("/Huge%1.png").arg(index)).toStdString(),
                           tandrel::LayerKind::imageFile);
        std::ofstream(first.back().first, std::ios::binary) << huge;
    }
    first.push_back(still(QStringLiteral("SmallB"), Qt::blue));
    addSlide(first);
    for (const char* name : {"Red", "Green", "Blue"})
        addSlide({still(QString::fromLatin1(name), QColor(QString::fromLatin1(name).toLower()))});
    if (auto clip = withClip ? tandrel::sharedClip("Busy.mov", "testsrc=duration=4:size=320x180:rate=25")
                             : std::nullopt)
        addSlide({{clip->string(), tandrel::LayerKind::videoFile}});
    scene.insertCue("QBusy1", "Busy", 0, true, nullptr);
    composition->insertCueMark("QBusy1", tandrel::CueMarkState{}, 1, nullptr);
    return savePackage(*document, folder, QStringLiteral("Busy"));
}

// A show of 36 stills, four to a slide, each of a colour of its own: their thumbnails and pictures
// are made one after another for a while.
QString manyStillsPackage(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto composition = document->scene()->groups().front()->composition();
    for (int slideNumber = 0; slideNumber < 9; ++slideNumber) {
        const std::string name = "S" + std::to_string(slideNumber);
        auto slide = composition->insertSlide(name, tandrel::SlideState{.name = name},
                                              composition->items().size(), nullptr);
        for (int layer = 0; layer < 4; ++layer) {
            const QString file = folder + QStringLiteral("/Still%1-%2.png").arg(slideNumber).arg(layer);
            QImage picture(1920, 1080, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((slideNumber * 4 + layer) * 10, 200, 200));
            picture.save(file);
            const auto imported = document->mediaContainer()->importFile(file.toStdString());
            slide->insertBaseLayer("L" + std::to_string(layer),
                                   tandrel::LayerState{.name = "Layer",
                                                       .kind = tandrel::LayerKind::imageFile,
                                                       .media = imported.rawValue},
                                   0, nullptr);
        }
    }
    return savePackage(*document, folder, QStringLiteral("Stills"));
}

// Threads that work until their owner goes, counting what they did.
class CountingThreads {
public:
    ~CountingThreads() {
        stopping_ = true;
        for (auto& thread : threads_)
            thread.join();
    }
    int counted() const { return counted_; }

protected:
    std::atomic<bool> stopping_{false};
    std::atomic<int> counted_{0};
    std::vector<std::thread> threads_;
};

// Stray datagrams at the gateway at `port`, from a socket of their own.
class StrayDatagrams {
public:
    explicit StrayDatagrams(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ~StrayDatagrams() { ::close(socket_); }
    StrayDatagrams(const StrayDatagrams&) = delete;
    StrayDatagrams& operator=(const StrayDatagrams&) = delete;

    void send(int count) const {
        const std::string stray(600, 'x');
        for (int sent = 0; sent < count; ++sent)
            ::send(socket_, stray.data(), stray.size(), 0);
    }

private:
    int socket_;
};

// Clients of the media server asking, from many threads at once, for the remote page, the cue
// interface and the show's media, each sending a burst of stray datagrams at the gateway before each
// request; each then holds a read of the show's largest media file in flight until stopped (it reads
// the head of the answer and no more, so the server stays in the middle of sending it). Requests in
// flight at any moment are what a test of the end needs; clients asking without end would spin
// against the server, taking the processor from the very work (thumbnails, pictures) the test waits
// on. A client whose request fails (the server has closed, or is gone) asks no more.
class BusyClients : public CountingThreads {
public:
    BusyClients(std::uint16_t mediaPort, std::uint16_t gatewayPort, std::vector<std::string> paths,
                std::string largest) {
        for (int index = 0; index < clients; ++index)
            threads_.emplace_back([this, mediaPort, gatewayPort, paths, largest, index] {
                const StrayDatagrams stray(gatewayPort);
                for (std::size_t turn = std::size_t(index); turn < std::size_t(index + answersEach); ++turn) {
                    stray.send(50);
                    const std::string& path = paths[turn % paths.size()];
                    const bool cue = path.starts_with("/api/cue/");
                    if (stopping_ || !tandrel::rawHTTPRequest(mediaPort, cue ? "POST" : "GET", path))
                        return;
                    ++counted_;
                }
                stray.send(50);
                holdRead(mediaPort, largest);
            });
    }
    ~BusyClients() {
        stopping_ = true;
        stopping_.notify_all();
    }
    int answered() const { return counted(); }
    // How many clients hold a read in flight.
    int holding() const { return holding_; }

    static constexpr int clients = 12;
    static constexpr int answersEach = 6;

private:
    void holdRead(std::uint16_t port, const std::string& path) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A small window keeps the server from handing the whole file to the kernel at once.
        const int window = 4096;
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\n\r\n";
        char head[512];
        if (::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size()) &&
            ::recv(socket, head, sizeof head, 0) > 0) {
            ++holding_;
            stopping_.wait(false);
        }
        ::close(socket);
    }

    std::atomic<int> holding_{0};
};

// Adds a read of each media file of the show `package` to `paths`; answers the path of the largest.
std::string addMediaReads(const QString& package, std::vector<std::string>& paths) {
    std::string largest;
    std::uintmax_t largestSize = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator((package + QStringLiteral("/Media")).toStdString())) {
        paths.push_back("/media/" + entry.path().filename().string());
        if (entry.file_size() >= largestSize) {
            largestSize = entry.file_size();
            largest = paths.back();
        }
    }
    return largest;
}

// The ways an operator ends the controller: each terminating signal, and Ctrl+Q (0).
class ControllerQuit : public ControllerProgramTest, public ::testing::WithParamInterface<int> {
public:
    static constexpr int byKeys = 0;
    static std::string name(const ::testing::TestParamInfo<int>& info) {
        return info.param == byKeys ? "CtrlQ" : ::sigabbrev_np(info.param);
    }
};

// Quit by a signal or by Ctrl+Q while its media server answers many clients, the preview and
// thumbnails are made of a very large still and a clip, and stray datagrams flood its gateway: it
// ends with status 0 every time, its staging area is left empty (nothing is written into it after it
// was emptied), and each thread it started has ended as its main returns. A quit way to an instance,
// each its own test entry, so that no entry's time grows with the ways.
TEST_P(ControllerQuit, EndsCleanlyWhateverIsInFlight) {
    const int quit = GetParam();
    ThreadsLeftRecord threads(folder.path().toStdString() + "/threads-left");
    threads.addTo(environment);
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    const QString package = busyShowPackage(folder.path());
    std::vector<std::string> paths{"/", "/api/cue/QBusy1", "/api/cues", "/"};
    const std::string largest = addMediaReads(package, paths);
    const QDir staging(environment.value(QStringLiteral("XDG_CACHE_HOME")) +
                       QStringLiteral("/Scene Tandrel"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A thumbnail the round before saved is no sign of this one's work.
        const QDateTime started = QDateTime::currentDateTime();
        const std::uint16_t mediaPort = tandrel::freeProgramPort();
        const std::uint16_t gatewayPort = tandrel::freeProgramPort();
        ASSERT_NE(mediaPort, 0);
        ASSERT_NE(gatewayPort, 0);
        start(first, {QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                      QStringLiteral("-ControllerGatewayPort"), QString::number(gatewayPort), package});
        QString window;
        ASSERT_TRUE(windowShown(QStringLiteral("Busy"), window));
        // The first slide's layers listed: their thumbnails are being made.
        ASSERT_TRUE(widgets().selectRow(QStringLiteral("Busy/slideListOutline"), 0));
        {
            BusyClients clients(mediaPort, gatewayPort, paths, largest);
            // Every client's read held in flight, and a thumbnail of the first slide's stills saved
            // while a large one's is being made: a small one's, or, where the round before saved
            // those, a large one's while the next is made (waiting on for a small one's would wait
            // out every large one, and quit with none of them in flight).
            ASSERT_TRUE(programsReach([&] {
                QDirIterator saved(staging.path(),
                                   {QStringLiteral("Small*.thumb.png"), QStringLiteral("Huge*.thumb.png")},
                                   QDir::Files, QDirIterator::Subdirectories);
                bool savedNow = false;
                while (saved.hasNext() && !savedNow)
                    savedNow = QFileInfo(saved.next()).lastModified() >= started;
                return clients.holding() == BusyClients::clients && savedNow;
            }));
            // Its gateway's queue filled with strays as it is asked to end.
            StrayDatagrams(gatewayPort).send(1000);
            if (quit == byKeys) {
                EXPECT_TRUE(quitController(first, window));
            } else {
                ::kill(static_cast<pid_t>(first.processId()), quit);
                EXPECT_TRUE(programEndedCleanly(first));
            }
        }
        EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
        EXPECT_EQ(staging.entryList({QStringLiteral("Media-*")}, QDir::AllEntries).join(' ').toStdString(),
                  "")
            << "written after the staging area was emptied";
    }
}

INSTANTIATE_TEST_SUITE_P(QuitWays, ControllerQuit,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, ControllerQuit::byKeys),
                         ControllerQuit::name);

// Every file under `folder`, however deep; none when it is missing.
QStringList filesUnder(const QString& folder) {
    QStringList found;
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (walk.hasNext())
        found << walk.next();
    return found;
}

// Players announcing themselves to the controller's gateway from sockets of their own, each as a
// node of eight screens, until stopped.
class AnnouncingPlayers : public CountingThreads {
public:
    // One thread sends for them all, in turns from each player's own socket: a thread for each, none
    // ever waiting, took twenty shares of the processor from the very controller whose end the test
    // waits on, and a loaded machine then held that end past any bound.
    AnnouncingPlayers(std::uint16_t gatewayPort, int count) {
        threads_.emplace_back([this, gatewayPort, count] {
            std::vector<std::unique_ptr<tandrel::testing::PeerSocket>> peers;
            std::vector<tandrel::Json> trees;
            for (int index = 0; index < count; ++index) {
                peers.push_back(std::make_unique<tandrel::testing::PeerSocket>());
                tandrel::GNodeInfo node;
                node.name = "Stage " + std::to_string(index);
                node.appName = "Player";
                node.guid = "announcing-" + std::to_string(index);
                for (std::int64_t number = 1; number <= 8; ++number)
                    node.screens["Mac#" + std::to_string(number)] = tandrel::GScreenInfo{
                        .number = number, .local = true, .name = "Screen " + std::to_string(number)};
                trees.push_back(tandrel::toTree(node));
            }
            for (std::size_t turn = 0; !stopping_; ++turn) {
                peers[turn % peers.size()]->send("ann", trees[turn % trees.size()],
                                                 tandrel::Recipient("127.0.0.1", gatewayPort));
                ++counted_;
            }
        });
    }
    int announced() const { return counted(); }
};

// Its X server terminated or killed under it (in turns, `rounds` times) while twenty players
// announce, readers fetch its page and media and the thumbnails and pictures of `show` are being
// made, the controller ends by the status a lost display gives (1), never by a crash, promptly (its
// end wakes what waits for decode memory), with every thread it started ended, and its staging
// folder holds nothing: it was emptied, and nothing wrote into it afterwards. The display goes at a
// seeded point of the work.
void ControllerSmoke::endsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileBusy(const BusyShow& show,
                                                                               int rounds) {
    std::vector<std::string> paths{"/", "/api/cues", "/"};
    const std::string largest = addMediaReads(show.package, paths);
    const QString staging =
        environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Scene Tandrel");
    ThreadsLeftRecord threads(folder.path().toStdString() + "/threads-left");
    threads.addTo(environment);
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    for (const std::uint32_t seed : tandrel::testSeeds({std::random_device{}()})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (int round = 0; round < rounds; ++round) {
            const bool killed = round % 2 == 1;
            SCOPED_TRACE("round " + std::to_string(round) + (killed ? ", X killed" : ", X terminated"));
            tandrel::VirtualDisplay own(QStringLiteral("1280x800x24"));
            ASSERT_FALSE(own.name().isEmpty()) << "Xvfb did not start";
            QProcess controller;
            useOwnDisplay(own, controller);
            const std::uint16_t mediaPort = tandrel::freeProgramPort();
            const std::uint16_t gatewayPort = tandrel::freeProgramPort();
            ASSERT_NE(mediaPort, 0);
            ASSERT_NE(gatewayPort, 0);
            start(controller,
                  {QStringLiteral("-MediaServerPort"), QString::number(mediaPort),
                   QStringLiteral("-ControllerGatewayPort"), QString::number(gatewayPort), show.package});
            QString window;
            ASSERT_TRUE(tandrel::windowShown(show.window, own.name(), controller.processId(), window));
            // A slide's layers listed: their thumbnails are being made.
            ASSERT_TRUE(widgets(controller)
                            .selectRow(show.window + QStringLiteral("/slideListOutline"),
                                       std::uniform_int_distribution(0, show.slides - 1)(random)));
            {
                BusyClients readers(mediaPort, gatewayPort, paths, largest);
                AnnouncingPlayers players(gatewayPort, 20);
                const int answers = std::uniform_int_distribution(1, 60)(random);
                ASSERT_TRUE(tandrel::eventuallyWhileProgressing(
                    [&] {
                        return readers.answered() >= answers && players.announced() > 200 &&
                               tandrel::residentBytes(controller.processId()) >= show.decoding;
                    },
                    [&] {
                        return "controller " + tandrel::processCpuTime(controller.processId()) + ", " +
                               std::to_string(readers.answered()) + " answers, " +
                               std::to_string(players.announced()) + " announcements, " +
                               std::to_string(tandrel::residentBytes(controller.processId()) >> 20) +
                               " MB held, staged " + filesUnder(staging).join(' ').toStdString();
                    }));
                if (killed)
                    own.kill();
                else
                    own.end();
                // Within the usual bound: no worker the end joins waits for decode memory.
                EXPECT_TRUE(tandrel::endedAsItsDisplayLoss(controller));
            }
            EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
            EXPECT_EQ(filesUnder(staging).join(' ').toStdString(), "") << "the staging folder was left";
            EXPECT_EQ(filesUnder(environment.value(QStringLiteral("HOME"))).join(' ').toStdString(), "");
            programWidgets.erase(&controller);
        }
    }
}

TEST_F(ControllerSmoke, EndsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileBusy) {
    endsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileBusy(
        {manyStillsPackage(folder.path()), QStringLiteral("Stills"), 9, 0}, 4);
}

// The same while one very large still is decoded and the others wait for the memory it holds, and
// a clip plays.
TEST_F(ControllerSmoke, EndsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileStillsWaitForMemory) {
    endsWithItsStagingEmptiedWhenItsDisplayGoesAwayWhileBusy(
        {busyShowPackage(folder.path()), QStringLiteral("Busy"), 1, 512ll << 20}, 2);
}

// Its display lost at any moment of its start, from before it connects to it (which Qt's X11
// platform meets with a fatal error) to after its welcome window shows, the controller ends as a
// lost display ends it: status 1, never by a signal, promptly, with every thread it started ended
// and its staging folder empty. The display is killed or terminated at seeded moments of its start
// (the CPU time it has spent).
TEST_F(ControllerSmoke, LosingItsDisplayAtAnyMomentOfItsStartEndsItAsItsLossDoes) {
    ThreadsLeftRecord threads(folder.path().toStdString() + "/threads-left");
    threads.addTo(environment);
    const std::vector<std::vector<std::string>> oneRunLeavingNone(1);
    const QString staging =
        environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Scene Tandrel");
    for (const std::uint32_t seed : tandrel::testSeeds({std::random_device{}()})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        constexpr long long beforeItStarts = -1;
        std::vector<long long> moments{beforeItStarts};
        for (int round = 0; round < 5; ++round)
            moments.push_back(std::uniform_int_distribution<long long>(0, 150)(random));
        for (std::size_t round = 0; round < moments.size(); ++round) {
            const long long moment = moments[round];
            const bool killed = round % 2 == 0;
            SCOPED_TRACE((moment == beforeItStarts ? std::string("before it starts")
                                                   : "after " + std::to_string(moment) + " ticks") +
                         (killed ? ", X killed" : ", X terminated"));
            tandrel::VirtualDisplay own(QStringLiteral("1280x800x24"));
            ASSERT_FALSE(own.name().isEmpty()) << "Xvfb did not start";
            QProcess controller;
            useOwnDisplay(own, controller);
            auto loseDisplay = [&] { killed ? own.kill() : own.end(); };
            if (moment == beforeItStarts)
                loseDisplay();
            startOnFreePort(controller, {});
            if (moment != beforeItStarts) {
                ASSERT_TRUE(tandrel::programSpent(controller, moment, [&] {
                    return !tandrel::visibleWindow(QStringLiteral("Welcome to Scene Tandrel"), own.name())
                                .isEmpty();
                }));
                loseDisplay();
            }
            EXPECT_TRUE(tandrel::endedAsItsDisplayLoss(controller));
            EXPECT_EQ(threads.takeRuns(), oneRunLeavingNone);
            EXPECT_EQ(filesUnder(staging).join(' ').toStdString(), "") << "the staging folder was left";
            programWidgets.erase(&controller);
        }
    }
}

// Whatever read its output goes away after it started, as `head -n 1` does: the lines it writes from
// then on (of the broken announcements it is sent) are lost, and a quit still ends it with status 0
// and its staging area emptied.
TEST_F(ControllerSmoke, EndsCleanlyOnceWhatReadItsOutputIsGone) {
    const QString package = makePackage(folder.path(), QStringLiteral("Unread"));
    const QDir staging(environment.value(QStringLiteral("XDG_CACHE_HOME")) +
                       QStringLiteral("/Scene Tandrel"));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Both its outputs go into the pipe, as with "2>&1 |".
    first.setChildProcessModifier([writing = ends[1]] {
        ::dup2(writing, STDOUT_FILENO);
        ::dup2(writing, STDERR_FILENO);
    });
    std::uint16_t gatewayPort = 0;
    startOnFreePort(first, {package}, &gatewayPort);
    ::close(ends[1]);
    ASSERT_TRUE(windowShown(QStringLiteral("Unread")));
    ::close(ends[0]);
    const tandrel::testing::PeerSocket peer;
    const tandrel::Bytes broken{'{', '"'};
    for (int sent = 0; sent < 50; ++sent)
        peer.send(tandrel::datagramBytes("ann", tandrel::GTandrelCoder::json, broken),
                  tandrel::Recipient("127.0.0.1", gatewayPort));
    // It still answers where its widgets are once it has read them.
    EXPECT_TRUE(widgets().selectRow(QStringLiteral("Unread/slideListOutline"), 0));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    EXPECT_TRUE(programEndedCleanly(first));
    EXPECT_EQ(staging.entryList({QStringLiteral("Media-*")}, QDir::AllEntries).join(' ').toStdString(), "");
}

namespace {

// A show of 2,000 slides: opening it at launch takes the controller a while.
QString largeShowPackage(const QString& folder) {
    tandrel::FakeMainThread mainThread;
    tandrel::setStagingArea((folder + QStringLiteral("/staging")).toStdString());
    auto document = tandrel::SceneDocument::make();
    auto composition = document->scene()->groups().front()->composition();
    // Taken in as one change: each insertion of its own brings the whole list in step again, which
    // made the show's making the most of each case's time.
    for (std::size_t index = composition->items().size(); index < 2000; ++index) {
        const std::string name = "S" + std::to_string(index);
        composition->insertSlideBody(name, tandrel::SlideState{.name = name}, index);
    }
    composition->commitNewState();
    return savePackage(*document, folder, QStringLiteral("Large"));
}

// The terminating signals, each its own test entry: a start of the controller with a large show for
// each.
class ControllerSignal : public ControllerQuit {};

// A signal at any moment of its start, from its very first to the opening of a show of 2,000 slides
// named at launch and beyond (a seeded moment of the CPU time it has spent), ends the controller by
// its own quit with status 0: the show is left as it was, nothing is written beside it, and the
// staging folder holds nothing.
TEST_P(ControllerSignal, ASignalAtAnyMomentOfItsStartEndsItByItsOwnQuit) {
    const int signal = GetParam();
    const QString package = largeShowPackage(folder.path());
    const auto original = sceneTree(package);
    // What lies beside the show, but for the sockets the test asks the controller's widgets on.
    const auto besideTheShow = [&] {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^(?!.*\\.socket$)")));
    };
    const QStringList beside = besideTheShow();
    const QString staging =
        environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Scene Tandrel");
    for (const std::uint32_t seed : tandrel::testSeeds({std::random_device{}()})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        tandrel::holdSignalsUntilTaken(first);
        const long long moment = std::uniform_int_distribution<long long>(0, 200)(random);
        SCOPED_TRACE(std::string(::strsignal(signal)) + " after " + std::to_string(moment) + " ticks");
        startOnFreePort(first, {package});
        // Its start ends once the show's window shows: past that, it spends next to nothing while idle,
        // and a later moment was waited for as long as a minute.
        ASSERT_TRUE(tandrel::programSpent(first, moment,
                                          [] { return !visibleWindow(QStringLiteral("Large")).isEmpty(); }));
        ::kill(static_cast<pid_t>(first.processId()), signal);
        EXPECT_TRUE(programEndedCleanly(first));
        EXPECT_EQ(sceneTree(package), original);
        EXPECT_EQ(besideTheShow(), beside);
        EXPECT_EQ(filesUnder(staging).join(' ').toStdString(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ControllerSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         ControllerQuit::name);

} // namespace
