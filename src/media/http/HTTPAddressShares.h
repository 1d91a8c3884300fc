#pragma once
// The connections each client address holds, so that no address takes every place the server has.
#include <mutex>
#include <string>
#include <unordered_map>

namespace tandrel {

class HTTPAddressShares {
public:
    explicit HTTPAddressShares(unsigned perAddress) : perAddress_(perAddress) {}

    // Counts a connection from the address; false (nothing counted) when it has its share already.
    bool take(const std::string& address);
    // A connection counted from the address has closed.
    void give(const std::string& address);

private:
    const unsigned perAddress_;
    std::mutex mutex_;
    std::unordered_map<std::string, unsigned> held_;
};

} // namespace tandrel
