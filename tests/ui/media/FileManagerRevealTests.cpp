// Revealing items and folders: through a stand-in FileManager1 service on a private session bus,
// and by opening the folder when no file manager answers or there is no bus.
#include "support/PrivateSessionBus.h"
#include "support/QtEventsEventually.h"
#include "ui/media/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tandrel {
namespace {

// Records each call as "<method> <first URL>"; fails every call while `refusing`.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // Messages on any other interface return false and are left unhandled. For FileManager1 calls,
    // the method name and the first entry of the first argument (the URL list) are recorded. Then
    // either an error or an empty success reply is sent, and true marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.FileManager1"))
            return false;
        calls.push_back(message.member().toStdString() + " " +
                        message.arguments().value(0).toStringList().value(0).toStdString());
        connection.send(refusing ? message.createErrorReply(QDBusError::Failed, "refused")
                                 : message.createReply());
        return true;
    }
    // No introspection data is offered; callers must know the method names.
    QString introspect(const QString&) const override { return {}; }

    bool refusing = false;
    std::vector<std::string> calls;
};

using Outcome = FileManagerReveal::Outcome;

// Each test starts its own bus and skips when the daemon cannot start. The fake is registered
// under the well-known name on its own "fileManager" connection, so calls from the "controller"
// connection travel across the bus.
class FileManagerRevealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        if (!bus_.start())
            GTEST_SKIP() << "dbus-daemon is not installed";
        QDBusConnection service = bus_.connect("fileManager");
        ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    }
    // The fallback opener records every URL it is given and returns openSucceeds, so tests can see
    // direct folder opens and make them fail.
    FileManagerReveal reveal(QDBusConnection bus) {
        return FileManagerReveal(std::move(bus), [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return openSucceeds;
        });
    }
    QDBusConnection controllerBus() { return bus_.connect("controller"); }

    // The reply comes back asynchronously over the bus. The Qt event loop is pumped until the
    // completion has stored an outcome, and the result stays empty if none arrives in time.
    static std::optional<Outcome> outcomeOf(const std::function<void(FileManagerReveal::Completion)>& start) {
        std::optional<Outcome> outcome;
        start([&](Outcome o) { outcome = o; });
        eventuallyInQtEvents([&] { return outcome.has_value(); });
        return outcome;
    }

    FakeFileManager fileManager;
    std::vector<std::string> opened;
    bool openSucceeds = true;

private:
    PrivateSessionBus bus_;
};

// Path characters are percent-encoded in the URLs sent: "Opening Night" becomes Opening%20Night
// and "#1" becomes %231. Items go through ShowItems, the folder through ShowFolders, and the
// opener is never used.
TEST_F(FileManagerRevealTest, TheFileManagerSelectsAPackageOrMediumAndOpensAFolder) {
    const FileManagerReveal revealer = reveal(controllerBus());
    EXPECT_EQ(outcomeOf([&](auto done) { revealer.showItem("/shows/Opening Night.tandrel", done); }),
              Outcome::shownByFileManager);
    EXPECT_EQ(outcomeOf([&](auto done) { revealer.showItem("/shows/Media/clip#1.mov", done); }),
              Outcome::shownByFileManager);
    EXPECT_EQ(outcomeOf([&](auto done) { revealer.showFolder("/shows/Media", done); }),
              Outcome::shownByFileManager);
    EXPECT_EQ(fileManager.calls, (std::vector<std::string>{"ShowItems file:///shows/Opening%20Night.tandrel",
                                                           "ShowItems file:///shows/Media/clip%231.mov",
                                                           "ShowFolders file:///shows/Media"}));
    EXPECT_TRUE(opened.empty());
}

// When the file manager refuses, showing clip.mov opens its folder /shows/Media instead. That is
// why all three recorded opens are the same URL.
TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderIsOpened) {
    fileManager.refusing = true;
    const FileManagerReveal revealer = reveal(controllerBus());
    EXPECT_EQ(outcomeOf([&](auto done) { revealer.showItem("/shows/Media/clip.mov", done); }),
              Outcome::openedFolder);

    // A connection by that name was never made, so there is no bus and the folder is opened
    // directly.
    const FileManagerReveal noBus = reveal(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_EQ(outcomeOf([&](auto done) { noBus.showFolder("/shows/Media", done); }), Outcome::openedFolder);
    openSucceeds = false;
    EXPECT_EQ(outcomeOf([&](auto done) { noBus.showFolder("/shows/Media", done); }), Outcome::failed);
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///shows/Media", "file:///shows/Media",
                                                "file:///shows/Media"}));
}

// The failure presenter is handed each outcome. Only Outcome::failed produces an alert, and that
// alert names the folder's last component even with a trailing slash.
TEST_F(FileManagerRevealTest, WhenNothingAnswersTheOperatorIsToldWhereTheFolderIs) {
    fileManager.refusing = true;
    const FileManagerReveal revealer = reveal(controllerBus());
    std::vector<Alert> presented;
    auto present = [&](const Alert& alert) { presented.push_back(alert); };
    auto revealStaging = [&] {
        return outcomeOf([&](auto done) {
            const auto told = presentingRevealFailure("/var/staging/", present);
            // told runs before done, so any alert has been recorded by the time outcomeOf sees the
            // outcome.
            revealer.showFolder("/var/staging/", [told, done](Outcome outcome) {
                told(outcome);
                done(outcome);
            });
        });
    };

    // A folder opened by the desktop's handler is no failure.
    EXPECT_EQ(revealStaging(), Outcome::openedFolder);
    EXPECT_TRUE(presented.empty());

    openSucceeds = false;
    EXPECT_EQ(revealStaging(), Outcome::failed);
    ASSERT_EQ(presented.size(), 1u);
    EXPECT_EQ(presented[0].message, "“staging” could not be shown.");
    EXPECT_NE(presented[0].informativeText.find("It is at /var/staging/."), std::string::npos);
    EXPECT_EQ(presented[0].buttons, std::vector<std::string>{"OK"});
}

} // namespace
} // namespace tandrel
