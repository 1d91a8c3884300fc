// The venue network the programs' end-to-end tests run on: hosts that each bind the same port, a
// broadcast from one reaching the others and the test, a pulled link that loses what is sent
// meanwhile and carries what follows, TCP from one port held back, programs started on a host
// with the venue's names, and nothing left behind, not even by a run that was killed.
#include "support/Eventually.h"
#include "support/NamespaceProcess.h"
#include "support/ProgramProgress.h"
#include "support/VirtualNetwork.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <string>

namespace tandrel::test {
namespace {

constexpr std::uint16_t sharedPort = 44188;

sockaddr_in socketAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &in.sin_addr);
    return in;
}

// A UDP socket bound to the port on every address of its namespace, allowed to broadcast.
struct Listener {
    int socket = -1;
    Listener(int descriptor, std::uint16_t port) : socket(descriptor) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        const auto any = socketAddress("0.0.0.0", port);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            ::close(socket);
            socket = -1;
        }
    }
    ~Listener() {
        if (socket >= 0)
            ::close(socket);
    }
    void send(const std::string& text, const std::string& address, std::uint16_t port) const {
        const auto to = socketAddress(address, port);
        ::sendto(socket, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // The next datagram, waiting a generous bound for it.
    std::optional<std::string> receive() const {
        pollfd ready{socket, POLLIN, 0};
        if (::poll(&ready, 1, 20'000) != 1)
            return std::nullopt;
        char buffer[512];
        const auto got = ::recv(socket, buffer, sizeof buffer, 0);
        return got < 0 ? std::nullopt : std::optional(std::string(buffer, std::size_t(got)));
    }
};

std::string namespacesListed() {
    QProcess list;
    list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    tandrel::programEnded(list);
    return list.readAllStandardOutput().toStdString();
}

class VirtualNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        network = VirtualNetwork::make(3, &reason);
        if (!network)
            GTEST_SKIP() << reason;
    }
    std::unique_ptr<VirtualNetwork> network;
};

TEST_F(VirtualNetworkTest, EachHostHasTheWellKnownPortAndABroadcastReachesEveryOne) {
    std::vector<std::unique_ptr<Listener>> hosts;
    for (int host = 0; host < network->hosts(); ++host) {
        hosts.push_back(std::make_unique<Listener>(network->socketIn(host, AF_INET, SOCK_DGRAM), sharedPort));
        ASSERT_GE(hosts.back()->socket, 0) << "host " << host << " could not bind the port";
    }
    Listener test(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), 0);
    hosts[0]->send("hello", "255.255.255.255", sharedPort);
    EXPECT_EQ(hosts[1]->receive(), "hello");
    EXPECT_EQ(hosts[2]->receive(), "hello");
    // The test reaches a host at its address, on the bridge.
    test.send("direct", network->address(2), sharedPort);
    EXPECT_EQ(hosts[2]->receive(), "direct");
}

TEST_F(VirtualNetworkTest, APulledLinkLosesWhatIsSentUntilItIsBack) {
    Listener host(network->socketIn(1, AF_INET, SOCK_DGRAM), sharedPort);
    Listener test(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), 0);
    // Known to each other first, so a datagram sent while the link is down is not held back for
    // the neighbour's answer and sent when it comes back.
    test.send("before", network->address(1), sharedPort);
    ASSERT_EQ(host.receive(), "before");
    ASSERT_TRUE(network->setLinkUp(1, false));
    test.send("while down", network->address(1), sharedPort);
    ASSERT_TRUE(network->setLinkUp(1, true));
    // Neighbour discovery may need a moment after the link comes back: send until one arrives.
    std::optional<std::string> first;
    for (int attempt = 0; attempt < 100 && !first; ++attempt) {
        test.send("back", network->address(1), sharedPort);
        pollfd ready{host.socket, POLLIN, 0};
        if (::poll(&ready, 1, 200) == 1)
            first = host.receive();
    }
    EXPECT_EQ(first, "back");
}

TEST_F(VirtualNetworkTest, ProgramsRunOnTheirHostAndEndWithTheNetwork) {
    QProcess program;
    startOnHost(program, *network, 2, QStringLiteral("ip"),
                {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show"),
                 QStringLiteral("eth0")});
    ASSERT_TRUE(tandrel::programEnded(program));
    EXPECT_NE(program.readAllStandardOutput().toStdString().find(network->address(2) + "/24"),
              std::string::npos);

    // Names resolve as the venue's name service answers them.
    ASSERT_TRUE(network->setHostNames({{"stage.local", 1}}));
    QProcess lookup;
    startOnHost(lookup, *network, 2, QStringLiteral("getent"),
                {QStringLiteral("ahostsv4"), QStringLiteral("stage.local")});
    ASSERT_TRUE(tandrel::programEnded(lookup));
    EXPECT_EQ(lookup.readAllStandardOutput().toStdString().substr(0, network->address(1).size() + 1),
              network->address(1) + " ");

    QProcess waiting;
    startOnHost(waiting, *network, 0, QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(tandrel::programStarted(waiting));
    // Started means `ip netns exec` runs; it enters the host's namespace a moment later.
    const std::vector<int> onlyWaiting{int(waiting.processId())};
    EXPECT_TRUE(eventually([&] { return network->processesIn(0) == onlyWaiting; }))
        << "processes on host 0: " << network->processesIn(0).size();
    const std::string name = network->namespaceName(0);
    network.reset();
    EXPECT_TRUE(tandrel::programEnded(waiting)) << "a program left on a host is ended with the network";
    EXPECT_EQ(namespacesListed().find(name), std::string::npos);
}

// A TCP connection from a host to a server of the test on `port`; the server's end accepted.
struct Connection {
    int server = -1, client = -1, accepted = -1;
    Connection(const VirtualNetwork& network, int host, const std::string& serverAddress) {
        server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto any = socketAddress("0.0.0.0", 0);
        socklen_t length = sizeof any;
        ::bind(server, reinterpret_cast<const sockaddr*>(&any), sizeof any);
        ::listen(server, 1);
        ::getsockname(server, reinterpret_cast<sockaddr*>(&any), &length);
        port = ntohs(any.sin_port);
        client = network.socketIn(host, AF_INET, SOCK_STREAM);
        const auto to = socketAddress(serverAddress, port);
        if (::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
            accepted = ::accept(server, nullptr, nullptr);
    }
    ~Connection() {
        for (int descriptor : {server, client, accepted})
            if (descriptor >= 0)
                ::close(descriptor);
    }
    std::uint16_t port = 0;
};

TEST_F(VirtualNetworkTest, TcpHeldBackFromOnePortArrivesOnceLetThrough) {
    Connection held(*network, 1, network->bridgeAddress());
    Connection other(*network, 1, network->bridgeAddress());
    ASSERT_GE(held.accepted, 0);
    ASSERT_GE(other.accepted, 0);
    ASSERT_TRUE(network->holdBackTcpFrom(1, held.port, true));
    ASSERT_EQ(::send(held.accepted, "held", 4, 0), 4);
    ASSERT_EQ(::send(other.accepted, "other", 5, 0), 5);
    char buffer[16] = {};
    pollfd ready[2] = {{held.client, POLLIN, 0}, {other.client, POLLIN, 0}};
    ASSERT_EQ(::poll(ready, 2, 20'000), 1) << "only the other port's answer passes";
    EXPECT_TRUE(ready[1].revents & POLLIN);
    ASSERT_TRUE(network->holdBackTcpFrom(1, held.port, false));
    ASSERT_EQ(::poll(ready, 1, 20'000), 1) << "sent again once let through";
    EXPECT_EQ(::recv(held.client, buffer, sizeof buffer, 0), 4);
}

TEST(VirtualNetworkCleanup, WhatAKilledRunLeftIsRemovedByTheNext) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "virtual networks need root";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        auto network = VirtualNetwork::make(2);
        const std::string name = network ? network->namespaceName(0) + "\n" : "\n";
        (void)!::write(ready[1], name.data(), name.size());
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char buffer[64] = {};
    ASSERT_GT(::read(ready[0], buffer, sizeof buffer - 1), 1);
    ::close(ready[0]);
    const std::string name = std::string(buffer).substr(0, std::string(buffer).find('\n'));
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
    ASSERT_NE(namespacesListed().find(name), std::string::npos) << "the killed run left its network";

    VirtualNetwork::removeAbandoned();
    EXPECT_EQ(namespacesListed().find(name), std::string::npos);
    std::ostringstream bridge;
    bridge << name.substr(0, name.rfind('h')) << "b";
    QProcess links;
    links.start(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")});
    tandrel::programEnded(links);
    EXPECT_EQ(links.readAllStandardOutput().toStdString().find(bridge.str()), std::string::npos);
}

} // namespace
} // namespace tandrel::test
