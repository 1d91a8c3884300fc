// The programs' tests run side by side: a port handed to one test process for a program it starts
// later is handed to no other test process while the first runs, though nothing is bound to it yet.
#include "support/PortHolder.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace tandrel {
namespace {

// The status another test process ends with once it asked for each of `ports` and for free ports.
int otherTestProcess(const std::set<std::uint16_t>& ports) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (const std::uint16_t port : ports)
            if (claimTestPort(port))
                ::_exit(1);
        for (int ask = 0; ask < 50; ++ask)
            if (ports.contains(freeProgramPort()))
                ::_exit(2);
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramPorts, APortGivenToOneTestProcessIsGivenToNoOtherWhileItRuns) {
    std::set<std::uint16_t> given;
    for (int ask = 0; ask < 50; ++ask) {
        const std::uint16_t port = freeProgramPort();
        ASSERT_NE(port, 0);
        EXPECT_TRUE(given.insert(port).second) << port << " given twice to one process";
    }
    EXPECT_EQ(otherTestProcess(given), 0) << "1: a port given here was claimed there; 2: given there too";
}

} // namespace
} // namespace tandrel
