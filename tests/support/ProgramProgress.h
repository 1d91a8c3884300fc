#pragma once
// Waits on the programs under test: a cold start compiling its shaders on two busy cores takes
// minutes, so these waits go on while a program works (see WhileProgressing.h).
#include "support/Eventually.h"
#include "support/WhileProgressing.h"

#include <QProcess>
#include <QVariant>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// Waits for the program in `process` to end, for as long as it works towards it (a loaded machine
// keeps a program saving and shutting down past any fixed bound); fails when it stands still. The
// work of `servingPid`, a process the program may wait on, counts as progress too.
inline ::testing::AssertionResult programEnded(QProcess& process, long long servingPid = 0) {
    const long long pid = process.processId();
    return eventuallyWhileProgressing(
        [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(100); },
        [&] {
            return "program " + processCpuTime(pid) +
                   (servingPid ? ", the process it waits on " + processCpuTime(servingPid) : std::string());
        });
}

// Whether the program in `process`, asked to end, ended on its own terms: it exited, with status 0
// (what both programs return when they quit, on a signal too); a crash names its signal. Waits as
// programEnded does.
inline ::testing::AssertionResult programEndedCleanly(QProcess& process, long long servingPid = 0) {
    const std::string program = process.program().toStdString();
    if (auto ended = programEnded(process, servingPid); !ended)
        return ::testing::AssertionFailure() << program << " stood still on its way out: " << ended.message();
    if (process.exitStatus() == QProcess::CrashExit)
        return ::testing::AssertionFailure() << program << " crashed on signal " << process.exitCode() << " ("
                                             << ::strsignal(process.exitCode()) << ")";
    if (process.exitCode() != 0)
        return ::testing::AssertionFailure() << program << " exited with status " << process.exitCode();
    return ::testing::AssertionSuccess();
}

// Ends the program in `process` as a signal does (terminate), waiting while it shuts down; a program
// that crashes on its way out, or stands still and is killed, fails the test. One that ended before
// is checked all the same.
inline void endProgram(QProcess& process) {
    if (process.state() != QProcess::NotRunning)
        process.terminate();
    EXPECT_TRUE(programEndedCleanly(process));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Whether the program in `process`, its display gone, ended as the display's loss ends it: without
// standing still on its way out however busy it was (nothing its end joins waits on), by exit status
// 1, not by a signal. A fixed bound on the wall clock failed a program that was still ending on a
// loaded machine.
inline ::testing::AssertionResult endedAsItsDisplayLoss(QProcess& process) {
    if (auto ended = programEnded(process); !ended)
        return ::testing::AssertionFailure() << "it waits on its work: " << ended.message();
    if (process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "it died by signal " << process.exitCode() << " ("
                                             << ::strsignal(process.exitCode()) << ")";
    if (process.exitCode() != 1)
        return ::testing::AssertionFailure() << "it ended with status " << process.exitCode();
    return ::testing::AssertionSuccess();
}

// The CPU time the process `pid` has spent, in clock ticks; none once it is gone.
inline std::optional<long long> cpuTicks(long long pid) {
    const std::string seen = processCpuTime(pid);
    if (seen == "gone")
        return std::nullopt;
    return std::stoll(seen);
}

// The memory the process `pid` holds in RAM now, in bytes; 0 once it is gone.
inline long long residentBytes(long long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// Whether the process `pid` has a handler of its own for `signal` (the kernel's "SigCgt" mask).
inline bool catchesSignal(long long pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Makes the program `process` is about to start begin with the terminating signals blocked, as
// while its loader maps its libraries, where none of its own code can run: a signal sent then
// waits until the program takes it, so that a test may signal it from its very start.
inline void holdSignalsUntilTaken(QProcess& process) {
    process.setChildProcessModifier([] {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, nullptr);
    });
}

// Waits until the program in `process` has spent `ticks` of CPU time, or has ended, or `started`
// holds: a moment of its start that a loaded machine does not move. A program done starting spends
// next to nothing while idle, so a moment past its start would be waited for at length.
inline ::testing::AssertionResult programSpent(QProcess& process, long long ticks,
                                               const std::function<bool()>& started = {}) {
    const long long pid = process.processId();
    return eventuallyWhileProgressing(
        [&] {
            const auto spent = cpuTicks(pid);
            return !spent || *spent >= ticks || (started && started());
        },
        [&] { return "program " + processCpuTime(pid); });
}

// Whether `process` runs one of the programs under test, directly or through a launcher (a network
// namespace's "ip netns exec").
inline bool runsProgramUnderTest(const QProcess& process) {
    for (const QString& part : QStringList{process.program()} + process.arguments())
        if (part.endsWith(QStringLiteral("/scene-tandrel")) ||
            part.endsWith(QStringLiteral("/tandrel-player")))
            return true;
    return false;
}

// Fails the run when a program under test dies by a signal, however the test that started it
// fared: a crash while the test looked elsewhere, or one in a program it never ended itself. A
// SIGKILL is the test's own end of a program (or of one standing still) and is not counted.
class ProgramDeaths final : public ::testing::Environment {
public:
    static ProgramDeaths& registered() {
        static auto* deaths =
            static_cast<ProgramDeaths*>(::testing::AddGlobalTestEnvironment(new ProgramDeaths));
        return *deaths;
    }

    // Watches `process`, started; once is enough.
    void watch(QProcess& process) {
        if (!runsProgramUnderTest(process) || process.property(watchedProperty).toBool())
            return;
        process.setProperty(watchedProperty, true);
        QObject::connect(
            &process, &QProcess::finished, [this, &process](int code, QProcess::ExitStatus status) {
                if (status != QProcess::CrashExit || code == SIGKILL)
                    return;
                const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
                deaths_.push_back(
                    process.program().toStdString() + " " + process.arguments().join(' ').toStdString() +
                    " died by signal " + std::to_string(code) + " (" + ::strsignal(code) + ")" +
                    (test ? std::string(" during ") + test->test_suite_name() + "." + test->name()
                          : std::string(" between tests")));
            });
    }

    void TearDown() override {
        for (const std::string& death : deaths_)
            ADD_FAILURE() << death;
    }

private:
    static constexpr const char* watchedProperty = "tandrelWatchedForDeath";
    std::vector<std::string> deaths_;
};

// Waits for the program in `process` to start. A start that fails says so at once, so the bound
// only keeps a machine too loaded to load the program from failing the test. A program under test
// is watched from here on: its death by a signal fails the run.
inline bool programStarted(QProcess& process) {
    const bool started = process.waitForStarted(int(progressCeiling().count()));
    if (started)
        ProgramDeaths::registered().watch(process);
    return started;
}

} // namespace tandrel
