#pragma once

// Programs started on a host of a virtual network, killed when the test process ends, however
// it ends.

#include "support/VirtualNetwork.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tandrel::test {

// `host` -1: the test's own namespace. The program runs through `ip netns exec`, which gives it
// the host's names, and replaces itself with the program: the process is the program's.
inline void startOnHost(QProcess& process, const VirtualNetwork& network, int host, const QString& program,
                        const QStringList& arguments) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    if (host < 0) {
        process.start(program, arguments);
        return;
    }
    std::vector<std::string> words{program.toStdString()};
    for (const auto& argument : arguments)
        words.push_back(argument.toStdString());
    QStringList command;
    for (const auto& word : network.commandOnHost(host, words))
        command << QString::fromStdString(word);
    process.start(command.takeFirst(), command);
}

} // namespace tandrel::test
