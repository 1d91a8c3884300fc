#pragma once

// A networked node as the player directory knows it: where it answers, its identifier and its
// name. A player keeps the node it is linked to; a change of node resets what the player knows of
// its screen.

#include <cstdint>
#include <string>
#include <vector>

namespace tandrel {

struct Server {
    std::vector<std::uint8_t> endpoint; // the node's socket address, as bytes
    std::string identifier;
    std::string name;

    friend bool operator==(const Server&, const Server&) = default;
};

} // namespace tandrel
