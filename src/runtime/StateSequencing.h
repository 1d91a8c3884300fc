#pragma once
// Which received screen states a player takes: a controller process stamps its states with its
// random realm and its monotonic clock, so a player drops states that arrive late or repeated, and
// takes over from another controller process only after 10 s without accepted states.
#include "model/records/GScreenState.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tandrel {

class StateSequencing {
public:
    static constexpr std::chrono::seconds realmTakeoverSilence{10};

    // Decides for the player's state received at `now` (host-clock time) and records an accepted
    // state's realm and clock.
    bool accept(const GScreenState& state, const std::string& playerID, std::chrono::nanoseconds now);
    // Takes the realm and clock of a state the player resumed from before its restart, so that its
    // announcements tell the controller which state it shows. A realm other than the one recorded
    // (a controller that pushed during the countdown) stays. The resumed state counts as no
    // acceptance: a restarted controller is not kept waiting for the takeover silence.
    void adoptResumed(const GScreenState& state, const std::string& playerID);
    // Forgets the realm and the clocks; the times of the last accepted states stay.
    void forgetRealm();

    const std::optional<std::int64_t>& realm() const { return realm_; }
    std::optional<double> clock(const std::string& playerID) const;

private:
    std::optional<std::int64_t> realm_;
    std::map<std::string, double> clocks_;
    std::map<std::string, std::chrono::nanoseconds> lastAccepted_;
};

} // namespace tandrel
