#include "runtime/StateSequencing.h"

namespace tandrel {

namespace {

bool isAcceptable(const GScreenState& state, const std::optional<std::int64_t>& realm,
                  const std::optional<double>& recordedClock,
                  const std::optional<std::chrono::nanoseconds>& lastAccepted, std::chrono::nanoseconds now) {
    if (!state.seqrealm || !state.seqclock || !realm)
        return true;
    if (*state.seqrealm == *realm)
        return *state.seqclock > recordedClock.value_or(0);
    return !lastAccepted || now - *lastAccepted >= StateSequencing::realmTakeoverSilence;
}

} // namespace

bool StateSequencing::accept(const GScreenState& state, const std::string& playerID,
                             std::chrono::nanoseconds now) {
    auto last = lastAccepted_.find(playerID);
    if (!isAcceptable(state, realm_, clock(playerID),
                      last == lastAccepted_.end() ? std::nullopt : std::optional(last->second), now))
        return false;
    realm_ = state.seqrealm;
    if (state.seqclock)
        clocks_[playerID] = *state.seqclock;
    else
        clocks_.erase(playerID);
    lastAccepted_[playerID] = now;
    return true;
}

void StateSequencing::adoptResumed(const GScreenState& state, const std::string& playerID) {
    if (!state.seqrealm || (realm_ && *realm_ != *state.seqrealm))
        return;
    realm_ = state.seqrealm;
    if (state.seqclock && *state.seqclock > clock(playerID).value_or(0))
        clocks_[playerID] = *state.seqclock;
}

void StateSequencing::forgetRealm() {
    realm_.reset();
    clocks_.clear();
}

std::optional<double> StateSequencing::clock(const std::string& playerID) const {
    auto found = clocks_.find(playerID);
    return found == clocks_.end() ? std::nullopt : std::optional(found->second);
}

} // namespace tandrel
