/*
 * isAcceptable decides from three things: the recorded realm, the player's last stamp and the time
 * since the player's last accepted state. accept applies that decision, then updates the realm,
 * the seat, the per-player stamps and lastAccepted_. Stamps are compared in milliseconds, with
 * host time converted from nanoseconds. Each stamp keeps a lead, its clock minus host time, from
 * which isOnTheRun predicts where the next stamp may lie. adoptResumed and forgetRealm change the
 * same state without counting as an acceptance.
 */
#include "runtime/StateSequencing.h"

#include <algorithm>

namespace tandrel {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// How far a stamp taken at `at` runs ahead of the host clock, in the stamp's milliseconds.
double leadOf(double clock, std::chrono::nanoseconds at) {
    // Example: clock 5000 taken at host time 2 s (2000 ms) gives a lead of 3000.
    return clock - Milliseconds(at).count();
}

bool isStamped(const GScreenState& state) {
    return state.seqrealm && state.seqclock;
}

} // namespace

bool StateSequencing::isOnTheRun(double clock, const Stamp& last, std::chrono::nanoseconds now) const {
    const double tolerance = Milliseconds(clockRunTolerance).count();
    // Example: last stamp 5000 with lead 3000, checked at host time 4 s, expects 7000. With the
    // 10000 ms tolerance, clocks from -5000 to 17000 are on the run.
    const double expected = last.lead + Milliseconds(now).count();
    return clock <= expected + tolerance && clock >= last.clock - tolerance;
}

bool StateSequencing::isRestartAtSeat(const GScreenState& state,
                                      const std::optional<Recipient>& sender) const {
    return isStamped(state) && realm_ && *state.seqrealm != *realm_ && sender && sender == seat_ &&
           seatClock_ && *state.seqclock > *seatClock_;
}

bool StateSequencing::isAcceptable(const GScreenState& state, const std::string& playerID,
                                   std::chrono::nanoseconds now,
                                   const std::optional<Recipient>& sender) const {
    // With no realm recorded, every state is taken.
    if (!realm_)
        return true;
    auto accepted = lastAccepted_.find(playerID);
    // A player with no accepted state yet counts as silent.
    const bool silent = accepted == lastAccepted_.end() || now - accepted->second >= realmTakeoverSilence;
    if (!isStamped(state))
        return silent || followUnstamped_.contains(playerID) || isCueBroadcast(state);
    if (isRestartAtSeat(state, sender))
        return *state.seqclock > 0;
    if (*state.seqrealm != *realm_)
        return silent;
    auto last = stamps_.find(playerID);
    // The first stamp for this player in the recorded realm needs only a positive clock.
    if (last == stamps_.end())
        return *state.seqclock > 0;
    if (!isOnTheRun(*state.seqclock, last->second, now))
        return silent;
    // On the run, the clock must strictly increase, so repeated and late states are dropped.
    return *state.seqclock > last->second.clock;
}

bool StateSequencing::accept(const GScreenState& state, const std::string& playerID,
                             std::chrono::nanoseconds now, const std::optional<Recipient>& sender) {
    if (!isAcceptable(state, playerID, now, sender))
        return false;
    if (isRestartAtSeat(state, sender))
        stamps_.clear(); // the stamps of the realm given up are no runs of the new one's
    // A state on the run of the last one keeps the least delayed lead of the run: a state that waited
    // long in queues (the player stalled, its socket full) puts its successors no further off it.
    auto last = stamps_.find(playerID);
    // After a restart at the seat stamps_ is empty, so the new realm's first state starts a fresh
    // lead.
    const bool onTheRun = last != stamps_.end() && state.seqrealm == realm_ && state.seqclock &&
                          isOnTheRun(*state.seqclock, last->second, now);
    if (!isStamped(state) && !isCueBroadcast(state)) {
        // Followed for this player only: the others keep following the stamping controller.
        followUnstamped_.insert(playerID);
        stamps_.erase(playerID);
    } else {
        followUnstamped_.erase(playerID);
        if (isStamped(state))
            takeSeat(state, sender);
        realm_ = state.seqrealm;
        if (state.seqclock) {
            const double lead = leadOf(*state.seqclock, now);
            // Example: a kept lead of 3000 and a new lead of 2500 (this state 500 ms delayed) keep
            // 3000.
            stamps_[playerID] = {*state.seqclock, onTheRun ? std::max(last->second.lead, lead) : lead};
        } else {
            stamps_.erase(playerID);
        }
    }
    lastAccepted_[playerID] = now;
    return true;
}

void StateSequencing::takeSeat(const GScreenState& state, const std::optional<Recipient>& sender) {
    // A datagram from a sender other than the seat, or a post (no sender) in another realm,
    // replaces the seat and drops its clock. A post in a new realm leaves seat_ empty, so no seat
    // clock is kept.
    if (sender ? sender != seat_ : state.seqrealm != realm_) {
        seat_ = sender;
        seatClock_.reset();
    }
    if (seat_)
        seatClock_ = std::max(seatClock_.value_or(*state.seqclock), *state.seqclock);
}

void StateSequencing::adoptResumed(const GScreenState& state, const std::string& playerID,
                                   std::chrono::nanoseconds now) {
    // A resumed state without a realm, or from another realm than the recorded one, changes
    // nothing.
    if (!state.seqrealm || (realm_ && *realm_ != *state.seqrealm))
        return;
    realm_ = state.seqrealm;
    if (!state.seqclock)
        return;
    auto last = stamps_.find(playerID);
    // A stamp already at or past the resumed clock, or one the resumed clock is off the run of,
    // stays.
    if (last != stamps_.end() &&
        (*state.seqclock <= last->second.clock || !isOnTheRun(*state.seqclock, last->second, now)))
        return;
    stamps_[playerID] = {*state.seqclock, leadOf(*state.seqclock, now)};
}

void StateSequencing::forgetRealm() {
    // lastAccepted_ is left alone, so the takeover silence is still measured from the last
    // accepted state.
    realm_.reset();
    seat_.reset();
    seatClock_.reset();
    stamps_.clear();
    followUnstamped_.clear();
}

bool StateSequencing::isCueBroadcast(const GScreenState& state) const {
    return !state.seqclock && state.seqrealm && state.seqrealm == realm_;
}

std::optional<std::int64_t> StateSequencing::realm(const std::string& playerID) const {
    return followUnstamped_.contains(playerID) ? std::nullopt : realm_;
}

std::optional<double> StateSequencing::clock(const std::string& playerID) const {
    auto found = stamps_.find(playerID);
    return found == stamps_.end() ? std::nullopt : std::optional(found->second.clock);
}

} // namespace tandrel
