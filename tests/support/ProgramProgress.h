#pragma once
// Waits on the programs under test: a cold start compiling its shaders on two busy cores takes
// minutes, so these waits go on while a program works (see WhileProgressing.h).
#include "support/WhileProgressing.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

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

// Waits for the program in `process` to start. A start that fails says so at once, so the bound
// only keeps a machine too loaded to load the program from failing the test.
inline bool programStarted(QProcess& process) {
    return process.waitForStarted(int(progressCeiling().count()));
}

} // namespace tandrel
