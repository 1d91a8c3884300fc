/*
 * Keeps the last failure per listening port and logs only changes: a first failure or a new reason
 * as a warning, an opening after failures as info, with the ports still failing turned into status
 * sentences.
 */
#include "runtime/ListeningPorts.h"

#include "model/foundation/Topic.h"

namespace tandrel {

namespace {

std::string portName(ListeningPorts::Port port, std::uint16_t number) {
    return port == ListeningPorts::Port::gateway ? "The gateway port " + std::to_string(number) + " (UDP)"
                                                 : "The HTTP port " + std::to_string(number) + " (TCP)";
}

std::string retryText() {
    // The interval as whole seconds, e.g. "3 s".
    return "trying again every " + std::to_string(int(ListeningPorts::retryInterval.count())) + " s";
}

} // namespace

void ListeningPorts::record(Port port, std::uint16_t number, std::optional<std::string> failure) {
    auto known = failures_.find(port);
    if (!failure) {
        // A port that opens without a recorded failure is not logged, so a normal start stays
        // quiet.
        if (known == failures_.end())
            return;
        failures_.erase(known);
        logTopic(LogLevel::info, Topic::playerServer, portName(port, number), "is open");
        return;
    }
    // The same reason again is silent; a different one is logged and replaces the stored failure.
    if (known != failures_.end() && known->second.reason == *failure)
        return;
    logTopic(LogLevel::warning, Topic::playerServer, portName(port, number),
             "cannot be opened (" + *failure + "),", retryText());
    failures_[port] = Failure{number, std::move(*failure)};
}

void ListeningPorts::forget() {
    failures_.clear();
}

std::vector<std::string> ListeningPorts::notices() const {
    std::vector<std::string> notices;
    // The map orders by the enum, so the gateway comes before HTTP.
    for (const auto& [port, failure] : failures_)
        notices.push_back(portName(port, failure.number) + " cannot be opened (" + failure.reason + "); " +
                          retryText() + ".");
    return notices;
}

} // namespace tandrel
