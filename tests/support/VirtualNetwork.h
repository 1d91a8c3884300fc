#pragma once

// A venue network for end-to-end tests: a bridge in the test's own network namespace and a number
// of hosts, each a network namespace of its own joined to the bridge by a veth pair, with an IPv4
// address on one subnet and its default route through the bridge, so broadcasts and the
// well-known ports behave as between machines. The test itself is on the link at the bridge's
// address. Everything is removed with the object; names carry the process id, so parallel runs
// never meet, and what a run that was killed left behind is removed by the next one.
// Needs root (CAP_NET_ADMIN and CAP_SYS_ADMIN) and the `ip` command.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tandrel::test {

class VirtualNetwork {
public:
    // A network of `hosts` hosts; none, with the reason, where namespaces cannot be made here.
    static std::unique_ptr<VirtualNetwork> make(int hosts, std::string* reason = nullptr);
    ~VirtualNetwork();
    VirtualNetwork(const VirtualNetwork&) = delete;
    VirtualNetwork& operator=(const VirtualNetwork&) = delete;

    int hosts() const { return int(hosts_.size()); }
    // The network namespace's name, as `ip netns` lists it.
    const std::string& namespaceName(int host) const;
    // Dotted IPv4 addresses: a host's, the test's own on the bridge, and the subnet's broadcast.
    std::string address(int host) const;
    std::string bridgeAddress() const;
    std::string broadcastAddress() const;

    // The names each host resolves, to the address of the host given (as a venue's multicast DNS
    // answers for its machines); for programs started with commandOnHost.
    bool setHostNames(const std::vector<std::pair<std::string, int>>& names);
    // The command line that runs `program` on a host: in its namespace, with its names.
    std::vector<std::string> commandOnHost(int host, const std::vector<std::string>& program) const;

    // Takes a host's link down or brings it back (its cable pulled and plugged in again).
    bool setLinkUp(int host, bool up);
    // The name of a host's link end on the bridge, in the test's own namespace: where its traffic
    // can be watched.
    const std::string& linkName(int host) const;
    // Plugs a host of `other` into this network too (a machine on two networks): a link of its
    // own, "eth1" on the second network joined and so on, at this network's next free address,
    // which it answers (empty where it failed). The host's default route moves here when
    // `defaultRoute`, and otherwise stays where it was. Links made by this call go with this
    // network.
    std::string join(const VirtualNetwork& other, int host, bool defaultRoute);
    // Holds back the TCP segments a host is sent from `port` (a server that stalls mid-answer),
    // or lets them through again; the server sends again what was held back.
    bool holdBackTcpFrom(int host, std::uint16_t port, bool hold);
    // Moves the calling thread into a host's namespace; async-signal-safe, for a child process
    // between fork and exec. Sockets made there stay in it; false when it failed.
    bool enter(int host) const noexcept;
    // A socket in a host's namespace (made from a thread that enters it and comes back), or -1.
    int socketIn(int host, int domain, int type) const;
    // The ids of the processes running in a host's namespace.
    std::vector<int> processesIn(int host) const;

    // Removes what runs of this test program that are no longer running left behind.
    static void removeAbandoned();

private:
    struct Host {
        std::string name;
        std::string hostLink; // the veth end on the bridge
        int namespaceDescriptor = -1;
    };
    VirtualNetwork() = default;
    bool build(int hosts, std::string* reason);
    void tearDown();

    std::string prefix_;
    std::string bridge_;
    std::string subnet_; // "10.a.b."
    std::vector<Host> hosts_;
    std::vector<std::string> joinedLinks_; // the bridge ends of the links `join` made
};

} // namespace tandrel::test
