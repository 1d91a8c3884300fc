#pragma once
// Which received screen states a player takes: a controller process stamps its states with its
// random realm and its monotonic clock, so a player drops states that arrive late or repeated, and
// takes over from another controller process only after 10 s without accepted states. Since that
// clock runs with time, a stamp far off its run (ahead of the last one taken by more than the time
// since, or far behind it) is no state of the controller heard so far: it too is taken only after
// that silence, so that one forged stamp cannot lock the controller out, while a controller whose
// clock did jump (or a player that slept) is heard again.
//
// A state without a realm or a clock proves no sender: anyone can send one. While a player follows
// a stamping controller (a realm is recorded), such a state is taken for it only after the takeover
// silence, as another realm's would be; it then makes the player follow a controller that does not
// stamp, whose unstamped states are taken at once, while the other players keep their realm. The one
// exception is a state with the recorded realm and no clock: the controller's cue broadcast, which
// the gateway hands on with its realm only from the followed controller's address. So a stranger's
// unstamped state moves a player that follows a stamping controller no sooner than a stranger's
// stamped one would, and is neither shown nor kept in the state file before.
//
// A controller restarted where the followed one sent its datagrams from (the same address and
// port: its seat) draws a new realm but is no second controller: no other process can hold that
// port while the followed one runs, and its host's monotonic clock runs on. Its stamped datagrams
// are taken at once, for every player, when stamped after every state taken from the seat, so that
// the show follows the restart at its first state; a late or replayed state of a process it replaced,
// however many restarts ago, was stamped before and waits out the silence, as does a realm whose
// host restarted its clock. A post names no port (any process on the host can post), so it never
// takes the seat: a post in the seat's realm is its controller's, one in a new realm waits out the
// silence and, taken, leaves the realm without a seat until its datagrams come. A controller sends
// the stamps of each state it posts ahead of it by datagram (gateway/PostHerald.h), so that its
// restart at the seat is followed from its first post as well. A realm from anywhere else still
// waits out the silence.
//
// Only that silence (or a reset) gives a realm up, not the lapse of its controller's subscription
// (5 s after its last renewal): a controller killed and slow to start again would otherwise lose
// its seat to whoever spoke first meanwhile, a second controller on its host among them, and wait
// out the silence behind it.
#include "gateway/wire/Recipient.h"
#include "model/records/GScreenState.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tandrel {

class StateSequencing {
public:
    static constexpr std::chrono::seconds realmTakeoverSilence{10};
    // How far off the run of the clock an honest stamp may be: a state held back in queues, or
    // taken after its successor was sent. Far beyond what a responsive player sees.
    static constexpr std::chrono::seconds clockRunTolerance{10};

    // Decides for the player's state received at `now` (host-clock time) from `sender` (the address
    // and port of a datagram; none for a post, or a state not from the network) and records an
    // accepted state's realm, clock and seat.
    bool accept(const GScreenState& state, const std::string& playerID, std::chrono::nanoseconds now,
                const std::optional<Recipient>& sender = std::nullopt);
    // Takes the realm and clock of a state the player resumed from before its restart at `now`, so
    // that its announcements tell the controller which state it shows. A realm other than the one
    // recorded (a controller that pushed during the countdown) stays, as does a clock taken since. The
    // resumed clock runs from `now`, as if taken then: a stamp far ahead of it is off its run, whether
    // it comes later or was kept (one forged stamp stored before the restart locks nobody out). The
    // resumed state counts as no acceptance: a restarted controller is not kept waiting for the
    // takeover silence.
    void adoptResumed(const GScreenState& state, const std::string& playerID, std::chrono::nanoseconds now);
    // Forgets the realm, its seat and the clocks (a reset); the times of the last accepted states stay.
    void forgetRealm();

    const std::optional<std::int64_t>& realm() const { return realm_; }
    // The realm the player follows: none while it follows a controller that does not stamp, so that
    // a stamping controller, seeing another realm reported, sends its whole state again.
    std::optional<std::int64_t> realm(const std::string& playerID) const;
    std::optional<double> clock(const std::string& playerID) const;

private:
    struct Stamp {
        double clock = 0;
        // How far the run's least delayed stamp ran ahead of the host clock (milliseconds): where
        // the run's next stamps may be.
        double lead = 0;
    };
    bool isAcceptable(const GScreenState& state, const std::string& playerID, std::chrono::nanoseconds now,
                      const std::optional<Recipient>& sender) const;
    // Whether a stamped state brings a new realm from the seat of the one recorded.
    bool isRestartAtSeat(const GScreenState& state, const std::optional<Recipient>& sender) const;
    bool isOnTheRun(double clock, const Stamp& last, std::chrono::nanoseconds now) const;
    bool isCueBroadcast(const GScreenState& state) const;
    // Records where an accepted stamped state came from: a datagram's sender is the seat; a post
    // keeps its realm's seat, and a new realm's is unknown.
    void takeSeat(const GScreenState& state, const std::optional<Recipient>& sender);

    std::optional<std::int64_t> realm_;
    // Where the recorded realm's stamped datagrams came from, and the latest stamp taken from there,
    // in any realm.
    std::optional<Recipient> seat_;
    std::optional<double> seatClock_;
    std::map<std::string, Stamp> stamps_;
    std::map<std::string, std::chrono::nanoseconds> lastAccepted_;
    // Players following a controller that does not stamp: their last accepted state had no stamp.
    std::set<std::string> followUnstamped_;
};

} // namespace tandrel
