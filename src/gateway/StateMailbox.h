#pragma once
// Received datagrams waiting for the thread that decodes them. Each sender keeps its few newest
// datagrams of each command waiting, so that a message never waits behind more than a few of its
// sender's own, a flood collapses to a few datagrams per sender, and a burst of an honest
// controller's states (one per group of screens) is kept whole. Safe from any thread.
//
// The order, one rule for every sender:
// - The followed sender (the controller whose states the player takes) goes first, then senders on
//   its host at another port (the same controller restarted there).
// - Then strangers by standing: those that owe nothing, then those that owe a little, then those
//   cut short where their share ended (they owe all of it). One cut short that came back for the
//   newcomer's turn stands as owing nothing: unread without the turn, it costs nothing.
// - A stranger's state is first looked at (StateLook): its first stateLookBytes of text must name
//   this node, or it is refused at that cost, owes a little, and claims no share and no turn (a
//   stream malformed within its start is left to its decode, which fails as early). Only a state that passed
//   the look is decoded within a cheap share, and only one that passed it and was cut short where its share
//   ended may claim the newcomer's turn.
// - Of the same standing, the sender that has sent more often since it was last decoded (waiting,
//   or turned away from a full box and remembered), up to sendsCounted, then the one that first sent
//   earliest. Copies past sendsCounted buy nothing: however many a fresh source sends, it goes after
//   every sender that sent as often before it. Coming back buys nothing more than this: a decode
//   restarts the count, so each sender ranked before a newcomer is decoded at most once before it,
//   and then ranks after it.
// - A full box turns away the newcomer unless it ranks before the last ranked stranger, which gives
//   way to it (the followed sender always does, unless only its own datagrams wait).
// Bound: a newcomer that owes nothing and has sent n times waits for no sender that owes something,
// nor for one that has sent fewer times undecoded: with strangers sending each datagram from fresh
// sources, once or twice, it is decoded next once it has sent three times; sending copies, for no
// more than the fresh sources that first sent before it and wait, whatever the number of copies;
// otherwise after the strangers ranked before it (owing nothing, and sending more often, or as often
// and earlier), each decoded once: looked at for stateLookBytes, and, if its state names this node
// there, decoded within a cheap share (however little strangers owe together: a larger payload waits
// for the newcomer's turn; a claimant is not read unless it takes that turn, which one at a time may).
// So a newcomer waits for no more work than those strangers times the look, plus a cheap share for
// each of them whose state names this node, and one turn: strangers whose states are for other nodes
// never hold the turn, and their number multiplies only the look.
// Senders turned away are remembered up to turnedAwayRemembered, forgetting first the one whose last
// send is oldest, and each once it has not sent for turnedAwayForgottenAfter: a controller repeating
// its state keeps its count while it sends that often and fewer than turnedAwayRemembered others are
// turned away between two of its sends, and counts stored up in advance, whatever they are, are gone
// within that time.
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/Recipient.h"
#include "gateway/wire/StrangersWork.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace tandrel {

class StateMailbox {
public:
    struct Letter {
        Bytes datagram;
        Recipient sender;
        std::chrono::nanoseconds received{0}; // when it was put, on the host clock
    };
    // A sender's standing; called with the box's lock held.
    using StandingOf = std::function<Standing(const Recipient&)>;

    // `senders`: senders with datagrams waiting at most; `perSender`: datagrams of one sender and
    // command waiting at most, the oldest dropped for a newer one. Without `standingOf`, every
    // sender owes nothing.
    StateMailbox(std::size_t senders, std::size_t perSender, StandingOf standingOf = {})
        : senders_(senders), perSender_(perSender), standingOf_(std::move(standingOf)) {}

    // False when the datagram was dropped; true when it waits (perhaps in the place of the
    // sender's oldest of the same command).
    bool put(Bytes datagram, std::string_view command, const Recipient& sender);
    // Waits for the next letter; none once closed.
    std::optional<Letter> take();
    // Closes: take() returns none from now on, and what waits is dropped.
    void close();

    void follow(const Recipient& sender);
    bool isFollowed(const Recipient& sender) const;
    // Whether `sender` is on the followed sender's host, at its port or another (the same controller
    // restarted there).
    bool isOnFollowedHost(const Recipient& sender) const;
    std::optional<Recipient> followed() const;
    // Set while a datagram of the followed sender waits: a decode for anyone else is to give way.
    const std::atomic<bool>& followedWaiting() const { return followedWaiting_; }
    std::size_t waiting() const;
    // Senders turned away from a full box remembered at most, and for how long after their last send.
    static constexpr std::size_t turnedAwayRemembered = 16384;
    static constexpr std::chrono::seconds turnedAwayForgottenAfter{5};
    // Sends since a sender was last decoded that count towards its place.
    static constexpr std::uint64_t sendsCounted = 3;
    std::size_t rememberedTurnedAway() const;

private:
    using Order = std::uint64_t;
    // A sender's sends since it was last decoded, and when the first and the last of them came.
    struct Ticket {
        std::uint64_t sends = 0;
        Order first = 0;
        Order last = 0;
        std::chrono::nanoseconds lastAt{0};
        std::size_t waitingCommands = 0; // none: remembered as turned away
    };
    struct Slot {
        Recipient sender;
        std::string command;
        std::deque<Letter> letters;
    };
    // Lower goes first: on the followed host, a better standing, more sends, an earlier first send.
    using Rank = std::tuple<bool, Standing, std::int64_t, Order>;

    Rank rankOf(const Recipient& sender, const Ticket& ticket) const;
    Rank rankOf(const Slot& slot) const { return rankOf(slot.sender, tickets_.at(slot.sender)); }
    std::deque<Slot>::iterator next();
    // The stranger to give way to `newcomer`, ranked `rank`, in a full box, if any.
    std::deque<Slot>::iterator givesWayTo(const Recipient& newcomer, const Rank& rank);
    // The sender's ticket, counting this send at `now`.
    Ticket& countSend(const Recipient& sender, std::chrono::nanoseconds now);
    void remember(const Recipient& sender, const Ticket& ticket);
    void unremember(const Ticket& ticket);
    // Forgets the remembered senders that have not sent for turnedAwayForgottenAfter.
    void forgetSilent(std::chrono::nanoseconds now);
    void leaveSlot(const Recipient& sender);
    void updateFollowedWaiting();

    const std::size_t senders_;
    const std::size_t perSender_;
    const StandingOf standingOf_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> slots_;
    // Of senders waiting or remembered as turned away.
    std::unordered_map<Recipient, Ticket> tickets_;
    // Remembered tickets by their last send: the first to forget first.
    std::map<Order, Recipient> remembered_;
    Order nextOrder_ = 0;
    std::optional<Recipient> followed_;
    std::atomic<bool> followedWaiting_ = false;
    bool closed_ = false;
};

} // namespace tandrel
