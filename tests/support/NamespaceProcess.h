#pragma once

// Programs started on a host of a virtual network: the child enters the host's namespace before
// it runs the program, and is killed when the test process ends, however it ends.

#include "support/VirtualNetwork.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tandrel::test {

// `host` -1: the test's own namespace.
inline void startOnHost(QProcess& process, const VirtualNetwork& network, int host, const QString& program,
                        const QStringList& arguments) {
    process.setChildProcessModifier([&network, host] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (host >= 0 && !network.enter(host))
            ::_exit(127);
    });
    process.start(program, arguments);
}

} // namespace tandrel::test
