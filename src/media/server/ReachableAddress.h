#pragma once
// The address by which another host on the network reaches this one: a host name may resolve only
// here (its ".local" form needs multicast DNS on every host), an interface's address resolves
// everywhere.
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// An IPv4 address of one of the machine's interfaces.
struct InterfaceAddress {
    bool up = false;       // up and running
    bool loopback = false; // reaches this host only
    std::string address;   // numeric
};

// The machine's IPv4 interface addresses, in the system's order; none when they cannot be listed.
std::vector<InterfaceAddress> interfaceAddresses();

// The first address of an interface that is up and not the loopback; none without one.
std::optional<std::string> reachableAddress(const std::vector<InterfaceAddress>& addresses);

// The address this machine's datagrams to the IPv4 host `peer` leave from, as the system routes
// them: the address that host hears this one at (the loopback's for a peer on this machine; for a
// broadcast address, that of the network the broadcast goes out to). None for no IPv4 address, or
// no route to it. Sends nothing.
std::optional<std::string> addressFacing(const std::string& peer);

} // namespace tandrel
