#pragma once
// Whether the player's gateway (UDP) and HTTP (TCP) ports are open. A player restarted while its
// old process still holds them, or started while another program does, tries them again every few
// seconds until it can; each change of a port's state is logged once, not each try, and the ports
// still awaited are told on the status page.
#include "model/foundation/MainQueue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class ListeningPorts {
public:
    static constexpr Seconds retryInterval{3.0};

    enum class Port { gateway, http };

    // The outcome of one attempt to open `port` on `number`: none when it opened, else the reason.
    void record(Port port, std::uint16_t number, std::optional<std::string> failure);
    // Both ports given up (remote control off): nothing is awaited, and a later failure is logged
    // afresh.
    void forget();

    bool awaits(Port port) const { return failures_.contains(port); }
    bool awaitsAny() const { return !failures_.empty(); }
    // One sentence per port not open yet, gateway first.
    std::vector<std::string> notices() const;

private:
    struct Failure {
        std::uint16_t number;
        std::string reason;
    };
    std::map<Port, Failure> failures_;
};

} // namespace tandrel
