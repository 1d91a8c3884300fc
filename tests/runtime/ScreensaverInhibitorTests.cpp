// The screensaver inhibitor against a stand-in screensaver service on a private session bus (a
// dbus-daemon of the test's own), and without a bus.
#include "model/foundation/SystemLog.h"
#include "runtime/ScreensaverInhibitor.h"
#include "support/PrivateSessionBus.h"
#include "support/QtEventsEventually.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// Answers Inhibit with a new cookie and records every call.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    // Returning false for any other interface or member leaves the message unanswered by this
    // object; each handled call is recorded first and then answered on the connection it came in
    // on.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        if (message.member() == QLatin1String("Inhibit")) {
            calls.push_back("Inhibit " + message.arguments().value(0).toString().toStdString());
            // The cookie is incremented before the reply, so starting from 40 the first three
            // Inhibit calls are answered with 41, 42 and 43, the values the tests expect in
            // UnInhibit.
            connection.send(message.createReply(QVariant::fromValue(++lastCookie)));
        } else if (message.member() == QLatin1String("UnInhibit")) {
            calls.push_back("UnInhibit " + std::to_string(message.arguments().value(0).toUInt()));
            connection.send(message.createReply());
        } else
            return false;
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    std::uint32_t lastCookie = 40;
    std::vector<std::string> calls;
};

class ScreensaverInhibitorTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first test's SetUp.
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        // With no bus there is nothing to test against, so the test is skipped rather than failed.
        if (!bus_.start())
            GTEST_SKIP() << "dbus-daemon is not installed";
        service_ = bus_.connect("service");
        ASSERT_TRUE(service_.isConnected());
        // The well-known name and the object path together route the inhibitor's calls to
        // screenSaver.
        ASSERT_TRUE(service_.registerService("org.freedesktop.ScreenSaver"));
        ASSERT_TRUE(service_.registerVirtualObject("/org/freedesktop/ScreenSaver", &screenSaver));
    }
    void withdrawService() { ASSERT_TRUE(service_.unregisterService("org.freedesktop.ScreenSaver")); }
    // Each call opens a separate connection, so the inhibitor is a different client from the
    // service.
    QDBusConnection playerBus() { return bus_.connect("player"); }

    FakeScreenSaver screenSaver;

private:
    PrivateSessionBus bus_;
    // Starts as an unconnected connection until SetUp connects it to the private bus.
    QDBusConnection service_{QString()};
};

TEST_F(ScreensaverInhibitorTest, HoldsTheScreensaverOffWhileAskedAndHandsTheCookieBack) {
    using Status = ScreensaverInhibitor::Status;
    {
        ScreensaverInhibitor inhibitor(playerBus(), "tandrel-player", "Playing");
        inhibitor.setInhibited(true);
        // The Inhibit reply comes back asynchronously, so Qt events are processed until the cookie
        // is held.
        ASSERT_TRUE(eventuallyInQtEvents([&] { return inhibitor.status() == Status::held; }));
        inhibitor.setInhibited(false);
        // Release shows at once, before the UnInhibit has reached the service.
        EXPECT_EQ(inhibitor.status(), Status::released);
        ASSERT_TRUE(eventuallyInQtEvents([&] { return screenSaver.calls.size() == 2; }));
        EXPECT_EQ(screenSaver.calls, (std::vector<std::string>{"Inhibit tandrel-player", "UnInhibit 41"}));

        // Released while the cookie is on its way: handed back as soon as it comes.
        inhibitor.setInhibited(true);
        // Released before cookie 42 arrives, so the inhibitor must send it back when the reply
        // comes, making calls 3 and 4.
        inhibitor.setInhibited(false);
        ASSERT_TRUE(eventuallyInQtEvents([&] { return screenSaver.calls.size() == 4; }));
        EXPECT_EQ(screenSaver.calls[3], "UnInhibit 42");
        EXPECT_EQ(inhibitor.status(), Status::released);

        inhibitor.setInhibited(true);
        ASSERT_TRUE(eventuallyInQtEvents([&] { return inhibitor.status() == Status::held; }));
    }
    // Gone while holding: the cookie goes back.
    ASSERT_TRUE(eventuallyInQtEvents([&] { return screenSaver.calls.size() == 6; }));
    EXPECT_EQ(screenSaver.calls[5], "UnInhibit 43");
}

TEST_F(ScreensaverInhibitorTest, WithoutTheServiceOrABusNothingIsHeldAndThatIsLoggedOnce) {
    std::vector<std::string> lines;
    auto previous = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // With the name withdrawn before the inhibitor exists, Inhibit has no receiver and the status
    // becomes unavailable.
    withdrawService();
    {
        ScreensaverInhibitor inhibitor(playerBus(), "tandrel-player", "Playing");
        inhibitor.setInhibited(true);
        EXPECT_TRUE(eventuallyInQtEvents(
            [&] { return inhibitor.status() == ScreensaverInhibitor::Status::unavailable; }));
        inhibitor.setInhibited(true); // asks again, says nothing more
        EXPECT_TRUE(eventuallyInQtEvents(
            [&] { return inhibitor.status() == ScreensaverInhibitor::Status::unavailable; }));
    }
    // A connection name never opened gives a disconnected bus, so unavailable is known at once
    // without waiting on events.
    ScreensaverInhibitor noBus(QDBusConnection(QStringLiteral("no such connection")), "tandrel-player",
                               "Playing");
    noBus.setInhibited(true);
    EXPECT_EQ(noBus.status(), ScreensaverInhibitor::Status::unavailable);
    setLogSink(previous);
    // The repeated request on the first inhibitor added no line.
    EXPECT_EQ(lines.size(), 2u); // once for each inhibitor
    EXPECT_TRUE(screenSaver.calls.empty());
}

} // namespace
} // namespace tandrel
