// A terminating signal sent to either program at a seeded moment of its start, counted from its exec
// and with nothing blocked, as a shell or a service manager sends it: once the program's handler is
// in place (its caught signals, as the system reports them, name the signal), it ends by its own
// quit with status 0, however early. Before that only the loader runs, and the signal's default
// action ends it; those moments are counted, not checked.
#include "support/ControllerProgram.h"
#include "support/HeadlessPlayerProcess.h"
#include "support/Seeds.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

using namespace tandrel::test;

// Whether a socket is bound to the UDP port `port` on this machine, as /proc tells.
bool udpPortBound(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        // "  sl  local_address ...": the local address is "hex address:hex port".
        const auto colon = line.find(':', line.find(':') + 1);
        if (colon != std::string::npos && std::stoul(line.substr(colon + 1, 4), nullptr, 16) == port)
            return true;
    }
    return false;
}

class SignalFromExec : public ControllerProgramTest {
protected:
    // Starts `program` with `arguments` in `environment` and signals it at a seeded moment of its
    // start, counted in looks at its state (each a read of its status, some microseconds): every
    // other round from its exec, the others from the moment its handler is seen in place, and at
    // the latest once `started` says its start is done. Checks how it ended when its handler was in
    // place by then.
    void signalAtSeededMoments(const QString& program, const QStringList& arguments,
                               const QProcessEnvironment& programEnvironment,
                               const std::function<bool(long long pid)>& started) {
        for (const std::uint32_t seed : tandrel::testSeeds({std::random_device{}()})) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            std::mt19937 random(seed);
            constexpr int terminating[] = {SIGTERM, SIGINT, SIGHUP};
            int covered = 0;
            for (int round = 0; round < 8; ++round) {
                const int signal = terminating[std::uniform_int_distribution<int>(0, 2)(random)];
                const bool fromHandler = round % 2 == 1;
                const int looks = std::uniform_int_distribution<int>(0, 30000)(random);
                SCOPED_TRACE(std::string(::strsignal(signal)) + " after " + std::to_string(looks) +
                             " looks from " + (fromHandler ? "its handler" : "its exec"));
                QProcess process;
                process.setProcessEnvironment(programEnvironment);
                process.setProcessChannelMode(QProcess::ForwardedChannels);
                process.start(program, arguments);
                ASSERT_TRUE(process.waitForStarted(int(tandrel::progressCeiling().count())));
                const long long pid = process.processId();
                if (fromHandler)
                    ASSERT_TRUE(tandrel::eventually([&] { return tandrel::catchesSignal(pid, signal); }));
                for (int look = 0; look < looks && !(tandrel::catchesSignal(pid, signal) && started(pid));
                     ++look) {
                }
                const bool handled = tandrel::catchesSignal(pid, signal);
                ::kill(static_cast<pid_t>(pid), signal);
                if (!handled) {
                    // Its default action, or its quit when the handler came in between.
                    EXPECT_TRUE(tandrel::programEnded(process));
                    continue;
                }
                ++covered;
                EXPECT_TRUE(tandrel::programEndedCleanly(process));
            }
            RecordProperty("moments after the handler", covered);
        }
    }
};

TEST_F(SignalFromExec, ThePlayerEndsByItsOwnQuitFromTheMomentItsHandlerIsInPlace) {
    const std::uint16_t port = tandrel::freeProgramPort();
    signalAtSeededMoments(
        QStringLiteral(TANDREL_PLAYER),
        PlayerCommandLine{.playerPort = port, .controllerPort = tandrel::freeProgramPort()}.arguments(),
        playerEnvironment(folder.path() + QStringLiteral("/player")),
        [port](long long) { return udpPortBound(port); });
}

TEST_F(SignalFromExec, TheControllerEndsByItsOwnQuitFromTheMomentItsHandlerIsInPlace) {
    const std::uint16_t gatewayPort = tandrel::freeProgramPort();
    signalAtSeededMoments(QStringLiteral(SCENE_TANDREL),
                          {QStringLiteral("-GatewayBroadcastAddress"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("-MediaServerPort"), QString::number(tandrel::freeProgramPort()),
                           QStringLiteral("-ControllerGatewayPort"), QString::number(gatewayPort)},
                          environment, [gatewayPort](long long) { return udpPortBound(gatewayPort); });
}

} // namespace
