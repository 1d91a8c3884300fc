// The application at launch: the documents it is given, else the welcome window, else (the welcome
// window switched off) a new document, so a window always shows; the appearance setting switches
// the palette while it runs; quitting empties the staging area; the update check reports what the
// feed offers, that there is no feed, or why it failed; the one player manager window opens from
// the Window menu and from a document's player list, and again at launch when it was left open;
// saving elsewhere looks where its path leads on the file work only.
#include "HeldFileWork.h"
#include "ShellFixture.h"
#include "app/ApplicationSettings.h"
#include "document/HeldJobs.h"
#include "document/SceneCoding.h"
#include "document/ScenePackage.h"
#include "document/ScriptedFormatInteraction.h"
#include "document/ShowRecord.h"
#include "media/MediaImports.h"
#include "model/Composition.h"
#include "model/MediaServerInfo.h"
#include "model/PlayerGroup.h"
#include "model/foundation/RetiredWorkers.h"
#include "model/foundation/SystemLog.h"
#include "model/foundation/coding/Coding.h"
#include "support/LoggedLines.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/NoticeBar.h"
#include "ui/lists/LayerListView.h"
#include "ui/lists/PlayerListView.h"
#include "ui/lists/SlideListView.h"
#include "ui/playermanager/PlayerManagerController.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/BackgroundFileWork.h"
#include "ui/shell/DocumentController.h"
#include "ui/shell/PreferencesWindow.h"
#include "ui/shell/SceneFileDialogs.h"
#include "ui/shell/WelcomeWindow.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

namespace tandrel {
namespace {

// The record of the package at `package`, as it stands.
std::string sceneFileBytes(const std::filesystem::path& package) {
    std::ifstream stream(package / "Scene.plist", std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST_F(ApplicationShellTest, LaunchShowsTheWelcomeWindowOrElseANewDocument) {
    {
        ApplicationShell shell(defaults, current);
        shell.launch({});
        EXPECT_TRUE(shell.welcomeWindow().isVisible());
        EXPECT_EQ(shell.documents().documentCount(), 0u);
        EXPECT_EQ(current.scene(), nullptr);
    }
    defaults.set(showWelcomeAtLaunchKey, false);
    ApplicationShell shell(defaults, current);
    shell.launch({});
    EXPECT_EQ(shell.documents().documentCount(), 1u);
    EXPECT_NE(current.scene(), nullptr);
    EXPECT_EQ(network.scene, current.scene());
}

// The networking preferences show the media server by an address another device reaches (its QR
// code is made of the same text), not by the name players are given.
TEST_F(ApplicationShellTest, TheNetworkingPaneShowsTheAddressOtherDevicesReach) {
    struct TwoAddresses final : MediaServerInfo {
        std::string baseURL() const override { return "http://stage.local:48184/"; }
        std::string reachableURL() const override { return "http://192.0.2.7:48184/"; }
        void setMediaContainer(std::shared_ptr<MediaResolver>) override {}
    };
    setMediaServerFactory([] { return std::make_shared<TwoAddresses>(); });
    resetSharedMediaServer();
    {
        ApplicationShell shell(defaults, current);
        auto* link = shell.preferencesWindow().findChild<QLabel*>(QStringLiteral("httpAPILabel"));
        ASSERT_TRUE(link);
        EXPECT_EQ(link->text(),
                  QStringLiteral("<a href=\"http://192.0.2.7:48184/\">http://192.0.2.7:48184/</a>"));
    }
    setMediaServerFactory({});
    resetSharedMediaServer();
}

TEST_F(ApplicationShellTest, AppearanceFollowsTheSettingLive) {
    ApplicationShell shell(defaults, current);
    shell.launch({});
    const QColor system = QApplication::palette().color(QPalette::Window);
    defaults.set(appAppearanceKey, 2);
    QCoreApplication::processEvents();
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    defaults.set(appAppearanceKey, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), system);
    defaults.set(appAppearanceKey, 2);
    defaults.remove(appAppearanceKey);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), system);
}

TEST_F(ApplicationShellTest, QuittingEmptiesTheStagingArea) {
    for (const char* name : {"Media-Old", "Media-PersistentCache"})
        std::filesystem::create_directories(area() / name / "clip");
    ApplicationShell shell(defaults, current);
    shell.launch({});
    shell.terminate();
    EXPECT_FALSE(shell.welcomeWindow().isVisible());
    EXPECT_FALSE(std::filesystem::exists(area() / "Media-Old"));
    EXPECT_FALSE(std::filesystem::exists(area() / "Media-PersistentCache"));
}

TEST_F(ApplicationShellTest, TheUpdateCheckReportsWhatTheFeedOffers) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    shell.checkForUpdates();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].informativeText, "This build has no source of updates.");

    auto feed =
        makeFile("feed.json", R"({"releases": [{"version": "1.3", "page": "https://tandrel.example/1.3"},
                                                       {"version": "2.0", "channel": "beta"}]})");
    defaults.set(UpdateManager::feedKey,
                 QUrl::fromLocalFile(QString::fromStdString(feed.string())).toString().toStdString());
    shell.checkForUpdates();
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return alerts.shown.size() == 2;
    }));
    EXPECT_EQ(alerts.shown[1].informativeText, "Version 1.3 is available at https://tandrel.example/1.3.");

    defaults.set(UpdateManager::feedKey, "file:///nonexistent/feed.json");
    shell.checkForUpdates();
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return alerts.shown.size() == 3;
    }));
    EXPECT_TRUE(alerts.shown[2].informativeText.starts_with("The check for updates failed: "));
}

TEST_F(ApplicationShellTest, ASavedSceneReopensAndBecomesTheCurrentOne) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    ASSERT_TRUE(documents.newDocument());
    auto first = documents.documents().front();
    EXPECT_EQ(current.scene(), first->scene());

    std::filesystem::path file = root.path() / "Shows" / "Gala.tandrelscene";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(documents.saveDocument(first, file));
    settle(documents);
    EXPECT_EQ(first->fileURL(), file);
    EXPECT_EQ(documents.recentDocuments(), std::vector<std::filesystem::path>{file});

    // Open already, however named: its window comes forward, and no second one is opened on it.
    ASSERT_TRUE(documents.newDocument());
    // Nor is it saved over from another window.
    const auto packageBefore = sceneFileBytes(file);
    documents.saveDocument(documents.documents().back(), file);
    settle(documents);
    EXPECT_EQ(sceneFileBytes(file), packageBefore);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(
        alerts.shown[0].informativeText,
        "The show “Gala.tandrelscene” is open in another window. Saving here would replace it: close it "
        "there first, or choose another name.");
    alerts.shown.clear();
    ASSERT_TRUE(documents.openDocument(file.parent_path() / "." / (file.filename().string() + "/")));
    settle(documents);
    ASSERT_EQ(documents.documentCount(), 2u);
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return windowOf(first)->isActiveWindow();
    }));

    ASSERT_TRUE(windowOf(first)->close());
    ASSERT_TRUE(documents.openDocument(file));
    settle(documents);
    ASSERT_EQ(documents.documentCount(), 2u);
    EXPECT_EQ(current.scene(), documents.documents().back()->scene());
    EXPECT_EQ(documents.documents().back()->displayName(), "Gala");
    EXPECT_TRUE(alerts.shown.empty());

    EXPECT_FALSE(documents.openDocument(root.path() / "missing.tandrelscene"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "The document “missing.tandrelscene” could not be opened.");
    EXPECT_EQ(documents.documentCount(), 2u);

    // What lies inside a package (as a command line or an old recent document may name it) opens
    // nothing: the package is one file.
    EXPECT_FALSE(documents.openDocument(file / "Scene.plist"));
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[1].message, "The document “Scene.plist” could not be opened.");
    EXPECT_EQ(alerts.shown[1].informativeText,
              "It lies inside the show “Gala.tandrelscene”, which opens only as a whole.");
    EXPECT_EQ(documents.documentCount(), 2u);
}

TEST_F(ApplicationShellTest, EditedDocumentsWithAPlaceAutosaveAndClosingAnEditedOneAsks) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    ASSERT_TRUE(documents.newDocument());
    ASSERT_TRUE(documents.newDocument());
    auto titled = documents.documents()[0];
    auto untitled = documents.documents()[1];
    const std::filesystem::path file = root.path() / "Autosaved.tandrelscene";
    ASSERT_TRUE(documents.saveDocument(titled, file));
    settle(documents);
    for (const auto& document : {titled, untitled})
        document->scene()->addGroup("Added", 0, true, nullptr);
    ASSERT_TRUE(titled->isDocumentEdited());

    documents.autosaveDocuments();
    settle(documents);
    EXPECT_FALSE(titled->isDocumentEdited());
    EXPECT_TRUE(untitled->isDocumentEdited()) << "an untitled document waits for its first save";
    EXPECT_FALSE(untitled->fileURL());
    auto reread = SceneDocument::make();
    reread->open(file, std::make_shared<ScriptedFormatInteraction>());
    EXPECT_EQ(reread->scene()->groups().size(), titled->scene()->groups().size());
    reread->close();

    // Closing the edited window asks first: Cancel keeps it, Don't Save closes it.
    auto* window = QApplication::topLevelWidgets().front();
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (candidate->isVisible() && candidate->windowTitle().startsWith(QStringLiteral("Untitled")))
            window = candidate;
    alerts.answer = 2;
    EXPECT_FALSE(window->close());
    letAnswersCome();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, "Do you want to save the changes made to the document “Untitled”?");
    EXPECT_EQ(documents.documentCount(), 2u);
    alerts.answer = 1;
    EXPECT_FALSE(window->close()) << "closed before the answer";
    letAnswersCome();
    EXPECT_EQ(documents.documentCount(), 1u);
    EXPECT_EQ(alerts.shown.size(), 2u);
}

// Closing a window whose media is still being copied in asks first, and Return keeps the window and
// the copy; closing all the same ends the copy, and nothing of it is stored afterwards.
TEST_F(ApplicationShellTest, ClosingAWindowWhileItsMediaIsCopiedInAsksFirst) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    ASSERT_TRUE(documents.newDocument());
    auto document = documents.documents()[0];
    auto container = document->mediaContainer();
    std::atomic<bool> started{false};
    container->extension<MediaImports>().setCopier([&](const std::filesystem::path& source,
                                                       const std::filesystem::path& target,
                                                       const std::atomic<bool>& cancelled) {
        std::ofstream(target, std::ios::binary) << "the first part";
        started = true;
        eventually([&] { return cancelled.load(); });
        throw std::filesystem::filesystem_error("cannot copy media file", source, target,
                                                std::make_error_code(std::errc::operation_canceled));
    });
    bool ended = false;
    container->extension<MediaImports>().importFiles({makeFile("Long.mov")},
                                                     [&](const MediaImports::Outcome&) { ended = true; });
    ASSERT_TRUE(eventually([&] { return started.load(); }));

    auto* window = windowOf(document);
    alerts.answer = 0; // Return
    EXPECT_FALSE(window->close());
    letAnswersCome();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Cancel", "Close"}));
    EXPECT_EQ(alerts.shown[0].defaultButton, 0u) << "Return would drop the import";
    EXPECT_EQ(documents.documentCount(), 1u);
    EXPECT_TRUE(container->extension<MediaImports>().isImporting());

    alerts.answer = 1;
    window->close();
    letAnswersCome();
    EXPECT_EQ(documents.documentCount(), 0u);
    main.queue.drain();
    EXPECT_FALSE(ended);
    EXPECT_FALSE(std::filesystem::exists(container->stagingDirectoryURL()));
}

// The folder a package lives in is replaced by a file (so writing there fails, also for root), and back.
class BlockedFolder {
public:
    explicit BlockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::rename(folder_, aside());
        std::ofstream(folder_) << "in the way";
    }
    ~BlockedFolder() { unblock(); }
    void unblock() {
        if (std::filesystem::is_directory(folder_))
            return;
        std::filesystem::remove(folder_);
        std::filesystem::rename(aside(), folder_);
    }

private:
    std::filesystem::path aside() const { return folder_.string() + ".aside"; }
    std::filesystem::path folder_;
};

// An autosave that fails never shows an alert (it would take the cue keys from the show): the window's bar
// says so once, the next rounds retry quietly, and the first that works says that too.
TEST_F(ApplicationShellTest, AFailedAutosaveIsToldOnceInTheWindowAndSoIsItsRecovery) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    ASSERT_TRUE(documents.newDocument());
    auto document = documents.documents().front();
    const std::filesystem::path folder = root.path() / "Shows";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(documents.saveDocument(document, folder / "Gala.tandrelscene"));
    settle(documents);
    auto* window = windowOf(document);
    ASSERT_NE(window, nullptr);
    NoticeBar& bar = window->noticeBar();
    EXPECT_TRUE(bar.isHidden());

    document->scene()->addGroup("Added", 0, true, nullptr);
    BlockedFolder blocked(folder);
    documents.autosaveDocuments();
    settle(documents);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_TRUE(bar.message().startsWith(QStringLiteral("The document “Gala” could not be autosaved. ")))
        << bar.message().toStdString();
    EXPECT_TRUE(document->isDocumentEdited());

    bar.hide(); // the operator put it away
    documents.autosaveDocuments();
    settle(documents);
    EXPECT_TRUE(bar.isHidden()) << "a repeated failure is retried quietly";

    blocked.unblock();
    documents.autosaveDocuments();
    settle(documents);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.message(), QStringLiteral("The document “Gala” is autosaved again."));
    documents.autosaveDocuments();
    settle(documents);
    EXPECT_TRUE(alerts.shown.empty());
}

// Saved elsewhere (Save As away from a folder it could not be autosaved in), or saved in place once
// the folder is back, the show's bar no longer says that its autosave fails, and the next working
// autosave does not claim to have recovered.
TEST_F(ApplicationShellTest, ASaveEndsTheWordThatTheAutosaveFails) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    const std::filesystem::path folder = root.path() / "Shows", elsewhere = root.path() / "Elsewhere";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    for (const bool saveAs : {true, false}) {
        ASSERT_TRUE(documents.newDocument());
        auto document = documents.documents().back();
        ASSERT_TRUE(documents.saveDocument(document, folder / "Gala.tandrelscene"));
        settle(documents);
        NoticeBar& bar = windowOf(document)->noticeBar();
        document->scene()->addGroup("Added", 0, true, nullptr);
        {
            BlockedFolder blocked(folder);
            documents.autosaveDocuments();
            settle(documents);
            ASSERT_TRUE(bar.message().contains(QStringLiteral("could not be autosaved"))) << saveAs;
            if (saveAs) {
                ASSERT_TRUE(documents.saveDocument(document, elsewhere / "Gala Copy.tandrelscene"));
                settle(documents);
            }
        }
        if (!saveAs) {
            ASSERT_TRUE(documents.saveDocument(document, folder / "Gala.tandrelscene"));
            settle(documents);
        }
        EXPECT_EQ(bar.message().toStdString(),
                  std::string("The document “") + (saveAs ? "Gala Copy" : "Gala") + "” is saved.");
        document->scene()->addGroup("Later", 0, true, nullptr);
        documents.autosaveDocuments();
        settle(documents);
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(bar.message().contains(QStringLiteral("again"))) << bar.message().toStdString();
        windowOf(document)->close();
    }
    EXPECT_TRUE(alerts.shown.empty());
}

// A show whose edits went to a recovery copy at its end (its folder could not be written) is offered
// as that copy at the next start: first among the welcome window's recent scenes, the show itself
// after it.
TEST_F(ApplicationShellTest, TheNextStartOffersTheRecoveryCopy) {
    const std::filesystem::path folder = root.path() / "Shows";
    std::filesystem::create_directories(folder);
    const std::filesystem::path show = folder / "Gala.tandrelscene";
    {
        RecordedAlerts alerts;
        ApplicationShell shell(defaults, current, &alerts);
        DocumentController& documents = shell.documents();
        documents.setRecoveryFolder(root.path() / "Recovered");
        ASSERT_TRUE(documents.newDocument());
        auto document = documents.documents().front();
        ASSERT_TRUE(documents.saveDocument(document, show));
        settle(documents);
        document->scene()->addGroup("Added", 0, true, nullptr);
        BlockedFolder blocked(folder);
        documents.saveEditsWithoutAsking();
    }
    const std::filesystem::path copy = root.path() / "Recovered" / "Gala (Recovered).tandrelscene";
    ASSERT_TRUE(std::filesystem::exists(copy / "Scene.plist"));

    ApplicationShell shell(defaults, current);
    shell.launch({});
    ASSERT_TRUE(shell.welcomeWindow().isVisible());
    const std::vector<std::filesystem::path> offered = shell.welcomeWindow().recents();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], std::filesystem::absolute(copy));
    EXPECT_EQ(offered[1], std::filesystem::absolute(show));
}

// File work that never answers while the test holds it: a volume frozen under the staging area and
// the recovery folder.
struct FrozenFileWork final : FileWorkRunner {
    HeldJobs jobs;
    void run(std::function<void()> job, SceneDocument::Ended ended) override {
        jobs.hold(std::move(job), std::move(ended));
    }
    bool endNext(std::chrono::steady_clock::time_point) override { return false; }
    bool letGo() override { return jobs.held.empty(); }
};

// A show closed, and an untitled show's recovery copy at the end, while their volumes do not answer:
// the window's thread deletes and writes nothing of them, and both land once the volumes answer.
TEST_F(ApplicationShellTest, AClosedShowsFolderAndARecoveryCopyWaitForTheFileWorkNotTheWindow) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    documents.setRecoveryFolder(root.path() / "Recovered");
    ASSERT_TRUE(documents.newDocument());
    ASSERT_TRUE(documents.newDocument());
    auto list = documents.documents();
    const std::filesystem::path staging = list[0]->mediaContainer()->stagingDirectoryURL();
    std::filesystem::create_directories(staging);
    auto frozen = std::make_unique<FrozenFileWork>();
    FrozenFileWork& work = *frozen;
    documents.setFileWorkRunner(std::move(frozen));

    windowOf(list[0])->close();
    letAnswersCome();
    EXPECT_EQ(documents.documentCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(staging)) << "deleted on the window's thread";
    list[1]->scene()->addGroup("Added", 0, true, nullptr);
    documents.saveEditsWithoutAsking();
    const std::filesystem::path copy = root.path() / "Recovered" / "Untitled (Recovered).tandrelscene";
    EXPECT_FALSE(std::filesystem::exists(root.path() / "Recovered")) << "written on the window's thread";

    while (work.jobs.letFirstGo()) {
    }
    EXPECT_FALSE(std::filesystem::exists(staging));
    EXPECT_TRUE(std::filesystem::exists(copy / "Scene.plist"));
}

// The end empties the staging area on a worker, once the imports its shows' ends cut short are over:
// an import's copy stuck on a share that does not answer (it sees no cut) holds the end up at most
// its bound, as the log says, and the area is emptied once the copy ends after all.
TEST_F(ApplicationShellTest, TheEndWaitsForAStuckImportAtMostItsBoundAndEmptiesTheAreaAfterIt) {
    const RetiredWorkers retired;
    std::promise<void> thaw;
    const std::shared_future<void> thawed = thaw.get_future().share();
    std::atomic<bool> copying = false, outwaited = false;
    auto leftInTheArea = [&] {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(area()))
            if (const std::string name = entry.path().filename().string();
                name.starts_with("Media-") || name.starts_with(MediaImports::unfinishedCopyPrefix))
                left.push_back(name);
        return left;
    };
    {
        RecordedAlerts alerts;
        ApplicationShell shell(defaults, current, &alerts);
        ASSERT_TRUE(shell.documents().newDocument());
        const auto container = shell.documents().documents().front()->mediaContainer();
        std::filesystem::create_directories(container->stagingDirectoryURL());
        auto& imports = container->extension<MediaImports>();
        imports.setCopier([&](const std::filesystem::path& source, const std::filesystem::path& target,
                              const std::atomic<bool>&) {
            copying = true;
            if (thawed.wait_for(eventuallyBound()) != std::future_status::ready)
                outwaited = true;
            std::filesystem::copy_file(source, target);
        });
        imports.importFiles({makeFile("Still.png")}, [](MediaImports::Outcome) {});
        ASSERT_TRUE(eventually([&] { return copying.load(); }));

        test::LoggedLines log;
        shell.terminate();
        EXPECT_FALSE(outwaited) << "the end waited for the stuck copy past its bound";
        const auto lines = log.stop();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("The staging area could not be emptied") != std::string::npos;
        })) << "the end did not say it left the area";
        EXPECT_FALSE(leftInTheArea().empty()) << "emptied beneath the copy";
    }
    thaw.set_value();
    EXPECT_TRUE(eventually([&] { return leftInTheArea().empty(); }))
        << "the area is not emptied after the copy";
}

// Terminated, the controller keeps every edit without asking: in place where the document has a file, and an
// untitled document's as a recovery copy in the recovery folder, two of one name in two copies, written side
// by side; unedited documents are left as they are.
TEST_F(ApplicationShellTest, TerminationKeepsEveryEditWithoutAsking) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    documents.setRecoveryFolder(root.path() / "Recovered");
    for (int count = 0; count < 4; ++count)
        ASSERT_TRUE(documents.newDocument());
    auto list = documents.documents();
    const std::filesystem::path shows = root.path() / "Shows";
    std::filesystem::create_directories(shows);
    ASSERT_TRUE(documents.saveDocument(list[0], shows / "Gala.tandrelscene"));
    settle(documents);
    ASSERT_TRUE(documents.saveDocument(list[2], shows / "Unchanged.tandrelscene"));
    settle(documents);
    for (int at : {0, 1, 3, 3})
        list[at]->scene()->addGroup("Added", 0, true, nullptr);
    const auto unchanged = shows / "Unchanged.tandrelscene" / "Scene.plist";
    const auto unchangedTime = std::filesystem::last_write_time(unchanged);

    std::vector<std::string> log;
    const LogSink previous = setLogSink([&](std::string_view line) { log.emplace_back(line); });
    documents.saveEditsWithoutAsking();
    setLogSink(previous);
    // The recovery copies kept the edits: told as a warning, not an error.
    EXPECT_EQ(log.size(), 2u);
    for (const auto& line : log)
        EXPECT_TRUE(line.starts_with("*** WARNING .documentIO: The edits of “Untitled”") &&
                    line.find("were kept in") != std::string::npos)
            << line;
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(list[0]->isDocumentEdited()) << "saved in place";
    auto groupsIn = [](const std::filesystem::path& package) {
        auto reread = SceneDocument::make();
        reread->open(package, std::make_shared<ScriptedFormatInteraction>());
        auto count = reread->scene()->groups().size();
        reread->close();
        return count;
    };
    EXPECT_EQ(groupsIn(shows / "Gala.tandrelscene"), list[0]->scene()->groups().size());
    EXPECT_EQ(
        (std::set<std::size_t>{groupsIn(root.path() / "Recovered" / "Untitled (Recovered).tandrelscene"),
                               groupsIn(root.path() / "Recovered" / "Untitled (Recovered 2).tandrelscene")}),
        (std::set<std::size_t>{list[1]->scene()->groups().size(), list[3]->scene()->groups().size()}));
    EXPECT_EQ(std::filesystem::last_write_time(unchanged), unchangedTime);
}

// The program ends when the user closes the welcome window with no document open, not when it closes while a
// document is, nor when the last window closes otherwise (a dialog or an alert shown while the welcome window
// is away): the welcome window comes back then.
TEST_F(ApplicationShellTest, OnlyClosingTheWelcomeWindowWithoutADocumentQuits) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    shell.launch({});
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    // What asks to quit is watched here; the test program's own loop is left alone.
    QObject::disconnect(&shell, &ApplicationShell::quitRequested, qApp, nullptr);
    QSignalSpy quits(&shell, &ApplicationShell::quitRequested);

    ASSERT_TRUE(shell.documents().newDocument());
    shell.welcomeWindow().close();
    EXPECT_EQ(quits.count(), 0) << "a document is open";

    shell.showWelcome();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (dynamic_cast<SceneDocumentWindowController*>(window))
            window->close();
    EXPECT_EQ(shell.documents().documentCount(), 0u);
    EXPECT_TRUE(shell.welcomeWindow().isVisible());
    EXPECT_EQ(quits.count(), 0);

    shell.welcomeWindow().close();
    EXPECT_EQ(quits.count(), 1);
}

// A held key gives one command: the close key held closes the last document, and its repeats leave the
// welcome window that comes back in its place (they closed it, and so ended the program); a new press closes
// it.
TEST_F(ApplicationShellTest, AHeldCloseKeyClosesOneWindow) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    shell.launch({});
    QObject::disconnect(&shell, &ApplicationShell::quitRequested, qApp, nullptr);
    QSignalSpy quits(&shell, &ApplicationShell::quitRequested);
    WelcomeWindow& welcome = shell.welcomeWindow();
    welcome.newDocument();
    const auto document = shell.documents().documents().front();
    ASSERT_TRUE(becomeKey(document));
    EXPECT_FALSE(welcome.isVisible());
    // The close command's key (Ctrl+W, or Ctrl+F4 where the platform says so), as the window system hands
    // it over: to the shortcuts first.
    const QKeyCombination close =
        shell.findChild<QAction*>(QStringLiteral("closeWindowAction"))->shortcut()[0];
    auto closeKey = [close](QWidget& window, bool repeated) {
        QWindow* handle = window.windowHandle();
        const int key = close.key();
        if (!qt_sendShortcutOverrideEvent(handle, 0, key, close.keyboardModifiers(), {}, repeated))
            qt_handleKeyEvent(handle, QEvent::KeyPress, key, close.keyboardModifiers(), {}, repeated);
        qt_handleKeyEvent(handle, QEvent::KeyRelease, key, close.keyboardModifiers(), {}, repeated);
    };

    closeKey(*windowOf(document), false);
    ASSERT_EQ(shell.documents().documentCount(), 0u);
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return welcome.isActiveWindow();
    }));
    for (int repeat = 0; repeat < 3; ++repeat)
        closeKey(welcome, true);
    EXPECT_TRUE(welcome.isVisible());
    EXPECT_EQ(quits.count(), 0) << "the key's repeats closed the welcome window";

    closeKey(welcome, false);
    EXPECT_EQ(quits.count(), 1);
}

// `count` new documents, each in its window, the last opened last.
std::vector<std::shared_ptr<SceneDocument>> newDocuments(DocumentController& documents, int count) {
    for (int made = 0; made < count; ++made)
        if (!documents.newDocument())
            return {};
    return documents.documents();
}

// Only a window starting to show a document, Turn Online and Turn Offline choose the show that is
// online; a window becoming key never does. When the window that is online closes, the window that is
// key (else the one last worked in) takes over; a show the operator turned offline stays offline.
TEST_F(ApplicationShellTest, TheShowStaysWhereItIsWhicheverWindowIsWorkedIn) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    const auto opened = newDocuments(shell.documents(), 3);
    ASSERT_EQ(opened.size(), 3u);
    const auto &show = opened[0], &spare = opened[1], &added = opened[2];
    ASSERT_EQ(current.scene(), added->scene()) << "a new document's window is online";
    for (const auto& worked : {show, spare}) {
        ASSERT_TRUE(becomeKey(worked));
        EXPECT_EQ(current.scene(), added->scene()) << "a window becoming key took the show";
    }

    // Closed from a script, the online window: the window that is key takes over.
    ASSERT_TRUE(windowOf(added)->close());
    EXPECT_EQ(current.scene(), spare->scene());
    windowOf(show)->perform(DocumentCommand::turnOnline);
    EXPECT_EQ(current.scene(), show->scene());

    // Offline by the operator's choice stays so, whichever window becomes key or closes.
    windowOf(show)->perform(DocumentCommand::turnOffline);
    ASSERT_EQ(current.scene(), nullptr);
    ASSERT_TRUE(becomeKey(show));
    EXPECT_EQ(current.scene(), nullptr);
    ASSERT_TRUE(windowOf(show)->close());
    EXPECT_EQ(current.scene(), nullptr);
}

// A command typed into a window acts on that window, also where no window manager made it the
// active one: Ctrl+Z undoes its document's last edit, Ctrl+W closes it, not the window active before.
TEST_F(ApplicationShellTest, KeysTypedIntoAWindowActOnThatWindow) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    const auto opened = newDocuments(documents, 3);
    ASSERT_EQ(opened.size(), 3u);
    const auto &active = opened[0], &undone = opened[1], &closed = opened[2];
    ASSERT_TRUE(becomeKey(active));
    QTest::keySequence(windowOf(closed), QKeySequence::Close); // Ctrl+W where X11 binds it
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return documents.documentCount() == 2;
    }));
    EXPECT_EQ(windowOf(closed), nullptr);
    ASSERT_NE(windowOf(active), nullptr);

    for (const auto& document : {active, undone})
        document->scene()->addGroup("Added", 0, true, document->undoManager().get());
    ASSERT_TRUE(becomeKey(active));
    QTest::keyClick(windowOf(undone), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone->scene()->groups().size(), 1u) << "the typed-in window's edit was not undone";
    EXPECT_EQ(active->scene()->groups().size(), 2u) << "the active window's edit was undone";
    EXPECT_TRUE(alerts.shown.empty());
}

// The save key typed while the show is being written is not lost: its save follows the one under way
// and writes the edit made between the two presses, through the key's shortcut as the operator types it.
TEST_F(ApplicationShellTest, TheSaveKeyTypedWhileTheShowIsWrittenSavesAfterIt) {
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    ASSERT_TRUE(documents.newDocument());
    const auto document = documents.documents().front();
    ASSERT_TRUE(documents.saveDocument(document, root.path() / "Gala.tandrelscene"));
    work.finish();
    ASSERT_TRUE(becomeKey(document));

    document->scene()->addGroup("First", 0, true, document->undoManager().get());
    QTest::keyClick(windowOf(document), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(document->isSaving()) << "the save key gave no save";
    document->scene()->addGroup("Second", 0, true, document->undoManager().get());
    QTest::keyClick(windowOf(document), Qt::Key_S, Qt::ControlModifier);
    work.finish();
    EXPECT_FALSE(document->isDocumentEdited()) << "the edit made while the show was written was not saved";
    EXPECT_EQ(document->scene()->groups().size(), 3u);
    EXPECT_TRUE(alerts.shown.empty());
}

// An edit typed into the window reaches the screens a turn later, yet the show is edited from the
// moment it is typed: the save key typed right after it, while the show is written, saves the edit
// after that save, and the close key typed right after it asks.
TEST_F(ApplicationShellTest, AnEditTypedJustBeforeTheSaveOrCloseKeyIsNotLost) {
    RecordedAlerts alerts;
    alerts.answer = 2; // Cancel: the window stays
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    ASSERT_TRUE(documents.newDocument());
    const auto document = documents.documents().front();
    const auto file = root.path() / "Gala.tandrelscene";
    auto* window = windowOf(document);
    LayerListView& layers = window->layerList().list();
    const auto composition = document->scene()->groups().front()->composition();
    // The turn ends: the undo step closes and the screens take the edit.
    auto endTurn = [&] {
        QCoreApplication::processEvents();
        main.queue.drain();
    };
    layers.perform(LayerListCommand::addBlank);
    endTurn();
    ASSERT_TRUE(documents.saveDocument(document, file));
    work.finish();
    endTurn();
    ASSERT_FALSE(document->isDocumentEdited());
    ASSERT_TRUE(becomeKey(document));
    auto typeDelete = [&] {
        ASSERT_EQ(composition->overlayLayers().size(), 1u);
        const auto layer = composition->overlayLayers().begin()->second;
        // As the operator's click on its row selects it and gives the list the keys.
        layers.outlineView()->setFocus();
        layers.outlineView()->selectionModel()->select(layers.model().indexOf(*layer),
                                                       QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(layers.outlineView(), Qt::Key_Delete);
        ASSERT_TRUE(composition->overlayLayers().empty()) << "the Delete key removed no layer";
    };
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"a layer's Delete", typeDelete},
        {"an undo", [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); }},
        {"a redo", [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"a blank slide", [&] { window->slideList().list().perform(SlideListCommand::addBlank); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        const auto before = composition->state();
        QTest::keySequence(window, QKeySequence::Save);
        ASSERT_TRUE(document->isSaving()) << "the save key gave no save";
        edit();
        ASSERT_NE(composition->state(), before) << "the edit changed nothing";
        QTest::keySequence(window, QKeySequence::Save);
        work.finish();
        endTurn();
        EXPECT_FALSE(document->isDocumentEdited())
            << "the edit made while the show was written was not saved";
        EXPECT_EQ(readScenePackage(file).groups->front().group.compstate, composition->state());
    }
    EXPECT_TRUE(alerts.shown.empty());

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keySequence(window, QKeySequence::Close);
    letAnswersCome();
    ASSERT_EQ(alerts.shown.size(), 1u) << "the window closed without asking";
    EXPECT_EQ(alerts.shown[0].buttons, (std::vector<std::string>{"Save", "Don’t Save", "Cancel"}));
    EXPECT_EQ(windowOf(document), window);
    endTurn();
}

// The close question's answer comes from the event loop once its box closed: a save key the window
// takes before it came (typed right after the answer) follows the answer. Save saves once and closes,
// "Don't Save" drops it with the window, Cancel keeps the window and the key saves, Save As where its
// dialog says.
TEST_F(ApplicationShellTest, TheSaveKeyTypedRightAfterTheCloseQuestionFollowsItsAnswer) {
    // Answers each save dialog with `copy`, from the event loop.
    struct SaveDialogs final : SceneFileDialogs {
        std::filesystem::path copy;
        int asked = 0;
        QObject answering;
        void chooseSaveTarget(QWidget*, const SaveQuestion&, Chosen chosen) override {
            ++asked;
            QTimer::singleShot(0, &answering, [chosen, file = copy] { chosen(file); });
        }
        void chooseOpenTarget(QWidget*, Chosen chosen) override {
            QTimer::singleShot(0, &answering, [chosen] { chosen(std::nullopt); });
        }
    };
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    auto owned = std::make_unique<SaveDialogs>();
    SaveDialogs& dialogs = *owned;
    documents.setFileDialogs(std::move(owned));
    enum class Saved { no, inPlace, elsewhere };
    const struct {
        std::size_t answer;
        const char* name;
        bool saveAs;
        bool closes;
        Saved saved;
    } cases[] = {
        {0, "Save", false, true, Saved::inPlace},
        {1, "Don't Save", false, true, Saved::no},
        {2, "Cancel", false, false, Saved::inPlace},
        {0, "Save, Save As", true, true, Saved::inPlace},
        {1, "Don't Save, Save As", true, true, Saved::no},
        {2, "Cancel, Save As", true, false, Saved::elsewhere},
    };
    int shows = 0;
    for (const auto& [answer, name, saveAs, closes, saved] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(documents.newDocument());
        const auto document = documents.documents().back();
        const auto file = root.path() / ("Show " + std::to_string(++shows) + ".tandrelscene");
        dialogs.copy = root.path() / ("Copy " + std::to_string(shows) + ".tandrelscene");
        ASSERT_TRUE(documents.saveDocument(document, file));
        work.finish();
        ASSERT_TRUE(becomeKey(document));
        auto* window = windowOf(document);
        document->scene()->addGroup("Added", 0, true, document->undoManager().get());
        alerts.answer = answer;
        const std::size_t asked = alerts.shown.size();
        const int dialogsAsked = dialogs.asked;
        QTest::keySequence(window, QKeySequence::Close);
        ASSERT_EQ(alerts.shown.size(), asked + 1) << "the close key asked nothing";
        if (saveAs)
            QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keySequence(window, QKeySequence::Save);
        letAnswersCome();
        work.finish();
        letAnswersCome();
        EXPECT_EQ(windowOf(document) == nullptr, closes);
        EXPECT_EQ(readScenePackage(file).groups->size(), saved == Saved::inPlace ? 2u : 1u);
        EXPECT_EQ(dialogs.asked - dialogsAsked, saved == Saved::elsewhere ? 1 : 0);
        if (saved == Saved::elsewhere) {
            ASSERT_TRUE(std::filesystem::exists(dialogs.copy)) << "the Save As key was lost";
            EXPECT_EQ(readScenePackage(dialogs.copy).groups->size(), 2u);
        }
        if (!closes) {
            EXPECT_FALSE(document->isDocumentEdited()) << "the save key was lost";
            ASSERT_TRUE(window->close());
        }
        EXPECT_EQ(alerts.shown.size(), asked + 1);
    }
}

// Save As judges and writes the place its path leads to as the file work finds it, not as it stood
// when the operator chose it: the test changes where the path leads while the file work is held. A
// look made on the window's thread would decide on the place left behind (and hold the window on a
// volume that does not answer). Its refusals keep their words; a cue given during the save is kept
// for the package the save writes.
TEST_F(ApplicationShellTest, SaveAsLooksWhereItsPathLeadsOnlyOnTheFileWork) {
    namespace fs = std::filesystem;
    RecordedAlerts alerts;
    ApplicationShell shell(defaults, current, &alerts);
    DocumentController& documents = shell.documents();
    HeldFileWork& work = holdFileWork(documents);
    const fs::path gala = root.path() / "Gala.tandrelscene";
    const fs::path other = root.path() / "Other.tandrelscene";
    const fs::path first = root.path() / "First.tandrelscene", second = root.path() / "Second.tandrelscene";
    for (const fs::path& show : {gala, other, first, second}) {
        auto made = SceneDocument::make();
        loadSceneCodingData(made->scene(), showRecord(1, 1, 4));
        made->save(show, DocumentType::scenePackage, SceneDocument::SaveOperation::saveAs);
        made->close();
    }
    ASSERT_TRUE(documents.newDocument());
    const fs::path elsewhere = root.path() / "Elsewhere.tandrelscene";
    ASSERT_TRUE(documents.saveDocument(documents.documents().front(), elsewhere));
    ASSERT_TRUE(documents.openDocument(gala));
    work.finish();
    const auto document = documents.documents().back();
    ASSERT_EQ(document->fileURL(), gala);

    struct Refused {
        const char* name;
        fs::path asked;
        std::function<void()> meanwhile;
        std::string why;
        fs::path untouched;
    };
    const std::vector<Refused> refused{
        {"a folder that comes to lead into a show", root.path() / "Into" / "Copy.tandrelscene",
         [&] { fs::create_directory_symlink(other, root.path() / "Into"); },
         "“Copy.tandrelscene” cannot be saved inside the show “Other.tandrelscene”. A show is one file: "
         "choose a folder outside it.",
         other},
        {"a name that comes to lead to the show open in another window", root.path() / "Link.tandrelscene",
         [&] { fs::create_directory_symlink(elsewhere, root.path() / "Link.tandrelscene"); },
         "The show “Elsewhere.tandrelscene” is open in another window. Saving here would replace it: close "
         "it "
         "there first, or choose another name.",
         elsewhere},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.name);
        const auto before = sceneFileBytes(row.untouched);
        alerts.shown.clear();
        documents.saveDocument(document, row.asked);
        row.meanwhile();
        EXPECT_TRUE(alerts.shown.empty())
            << "judged on the window's thread: " << alerts.shown[0].informativeText;
        work.finish();
        letAnswersCome();
        ASSERT_EQ(alerts.shown.size(), 1u) << "the save was not refused";
        EXPECT_EQ(alerts.shown[0].message, "The document “Gala” could not be saved.");
        EXPECT_EQ(alerts.shown[0].informativeText, row.why);
        EXPECT_EQ(sceneFileBytes(row.untouched), before);
        EXPECT_FALSE(fs::exists(other / "Copy.tandrelscene")) << "saved inside a show";
        EXPECT_EQ(document->fileURL(), gala);
    }

    // A link to a show chosen, which comes to name another show: that one is replaced, and a cue given
    // meanwhile is kept for it, which the next start opens.
    const fs::path link = root.path() / "Moved.tandrelscene";
    const auto firstBefore = sceneFileBytes(first);
    fs::create_directory_symlink(first, link);
    alerts.shown.clear();
    documents.saveDocument(document, link);
    fs::remove(link);
    fs::create_directory_symlink(second, link);
    document->scene()->groups().front()->setSlide(3, std::nullopt);
    main.queue.drain();
    main.clock.advance(SceneDocument::placeWriteDelay * 2);
    main.queue.drain();
    ASSERT_EQ(work.jobs.held.size(), 2u) << "the cue given during the save was not kept";
    ASSERT_TRUE(work.jobs.letLastGo());
    EXPECT_TRUE(fs::exists(*keptPlaceFile(second))) << "the cue was kept for the place the link left";
    EXPECT_FALSE(fs::exists(*keptPlaceFile(first)));
    work.finish();
    letAnswersCome();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(sceneFileBytes(first), firstBefore);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(document->fileURL(), second);
}

TEST(RecoveryCopy, TakesTheFirstFreeName) {
    TemporaryFolder folder;
    EXPECT_EQ(recoveryCopyPath(folder.path(), "Gala"), folder.path() / "Gala (Recovered).tandrelscene");
    std::filesystem::create_directories(folder.path() / "Gala (Recovered).tandrelscene");
    std::filesystem::create_directories(folder.path() / "Gala (Recovered 2).tandrelscene");
    EXPECT_EQ(recoveryCopyPath(folder.path(), "Gala"), folder.path() / "Gala (Recovered 3).tandrelscene");
}

TEST_F(ApplicationShellTest, ThePlayerManagerOpensFromTheWindowMenuAndThePlayerListAndAgainAtLaunch) {
    defaults.set(showWelcomeAtLaunchKey, false);
    {
        ApplicationShell shell(defaults, current);
        shell.launch({});
        SceneDocumentWindowController* document = nullptr;
        for (auto* widget : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<SceneDocumentWindowController*>(widget);
                found && found->isVisible())
                document = found;
        ASSERT_TRUE(document);
        QAction* menuItem = nullptr;
        for (auto* menu : document->menuBar()->actions())
            if (menu->text() == QStringLiteral("&Window"))
                for (auto* item : menu->menu()->actions())
                    if (item->objectName() == QStringLiteral("showPlayerManagerAction"))
                        menuItem = item;
        ASSERT_TRUE(menuItem);
        EXPECT_EQ(menuItem->text(), QStringLiteral("Player Manager"));
        menuItem->trigger();
        auto& manager = shell.playerManager();
        EXPECT_TRUE(manager.isVisible());
        manager.close();
        document->playerList().list().action(PlayerListCommand::revealInPlayerManager)->trigger();
        EXPECT_TRUE(manager.isVisible()) << "Manage Players reveals in the same window";
        EXPECT_EQ(&shell.playerManager(), &manager);
        shell.terminate();
    }
    ApplicationShell next(defaults, current);
    next.launch({});
    EXPECT_TRUE(next.playerManager().isVisible()) << "it was open at the end of the last run";
    next.terminate();
}

} // namespace
} // namespace tandrel
