#pragma once
// The decoding work that strangers (every sender but the followed controller) may cost together,
// for one kind of message, whatever the number of their addresses and whether they send datagrams
// or posts. Past it, an address is heard for a cue's worth a minute, and the others not until the
// strangers' debt is forgiven. A datagram draws a cue's worth at most from it where a turn may take
// it further: datagrams wait in one order, and each decoded before a newcomer is to cost it little.
// Only a state that passed the look (StateLook: its start names this node) comes here for a share or
// a turn; one refused by the look is charged the look's cost alone, so that strangers sending states
// for other nodes cost a newcomer the look each, not a cheap share, and never hold the turn.
// One turn at a time goes beyond that, with the bound of a large
// composition, to an address that was cut short where its share ended and sends again once its claim
// has matured (claimMatureAfter): a controller not followed yet (at show start, or restarted) repeats
// its composition every half second until it is taken, and that cannot wait for strangers to stop,
// while strangers sending each payload from a fresh address, once or in a burst of copies, never
// come back for the turn after their burst. The turn is an account of its own, so that strangers on many
// addresses cost at most one such decode at a time. Its whole allowance is forgiven within turnForgivenIn:
// the turns take a fixed part of the decoder's time (a whole allowance decodes in some 1.4 s, under a fifth),
// and a claimant waits for the turn a few seconds for each claimant served before it, not a minute. Posts
// have a turn of their own: a datagram's source address costs nothing to forge, a post's comes over a
// connection. While it waits for the turn, an address is not decoded again where its share would cut it short
// as before: its repeats cost nothing, and leave its share to be forgiven. Each address is held to an
// allowance of its own as well (CostlySenders), which the caller keeps. Safe from any thread.
#include "gateway/wire/CostlySenders.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tandrel {

// What a stranger's decodes have cost lately, as the senders waiting to be decoded are ranked: cut
// short owes all its share. A claimant of the newcomer's turn stands as one that owes nothing.
enum class Standing { owesNothing, owesALittle, cutShort };

// How a stranger's payload came.
enum class Carrier { datagram, post };

// What a stranger's decode may cost, as held against the strangers' accounts until it is settled.
struct StrangerHold {
    std::size_t allowed = 0;
    std::size_t shared = 0; // held against the shared account (or the address's own share)
    bool turn = false;      // the newcomer's turn is held
    Carrier carrier = Carrier::datagram;
    // The turn would allow more than the share: should the decode need more than its share, the
    // address claims the next turn.
    bool awaitsTurn = false;
    // When its payload came: a claim made by a payload cut short matures from then.
    std::chrono::nanoseconds sent{0};
};

class StrangersWork {
public:
    // `together`: what strangers together may owe; `cheap`: what an address may owe past it;
    // `turn`: what the newcomer's turn allows, forgiven within turnForgivenIn (0: no turn).
    StrangersWork(std::size_t together, std::size_t cheap, std::size_t turn = 0)
        : together_(together), addresses_(cheap), cheap_(cheap), turns_{Turn(turn), Turn(turn)}, turn_(turn) {
    }
    static constexpr std::chrono::seconds turnForgivenIn{8};

    // What the next decode of a stranger at `address` may cost, given what its own allowance leaves;
    // 0: it is not to be decoded. Held against strangers together at once, so that decodes running
    // side by side (posts) cannot each count on the same headroom; `charge` then settles it with
    // what the decode cost.
    // `sent`: when the payload came (a datagram may wait in its box for a while), `now` if none.
    StrangerHold allowance(const std::string& address, std::size_t addressHeadroom,
                           std::chrono::nanoseconds now, Carrier carrier = Carrier::datagram,
                           std::optional<std::chrono::nanoseconds> sent = std::nullopt);
    void charge(const std::string& address, std::size_t work, const StrangerHold& hold,
                std::chrono::nanoseconds now);
    // Where `address` stands among senders waiting to be decoded. Claiming the datagrams' newcomer's
    // turn buys no place before a newcomer that owes nothing: strangers cut short on purpose claim it
    // too.
    Standing standing(const std::string& address, std::chrono::nanoseconds now);
    // Forgets what `address` cost as a stranger: a controller followed from it is none.
    void forgive(const std::string& address);

    // Addresses remembered as awaiting the turn at most; past it, those that never came back are
    // forgotten first, then the one seen least recently. A claim not renewed for claimForgottenAfter
    // is forgotten: a controller repeats its state every half second, and claims stored up in advance
    // cannot outlast it.
    static constexpr std::size_t awaitingRemembered = 256;
    static constexpr std::chrono::seconds claimForgottenAfter{5};
    // A claim takes a free turn only with a payload that came this long after the one that made it:
    // a controller sends its state again half a second later, while a fresh source's copies, however
    // many and however long they wait in the box, came in a burst and stop. Copies
    // sent within a burst then cost nothing and never take the turn from a controller; a source must
    // keep sending as a controller does to compete for it, and then is one claimant among the others.
    static constexpr std::chrono::milliseconds claimMatureAfter{400};

private:
    // An address cut short for want of the turn: where its decode was cut, whether it came back, and
    // when it first claimed and was last seen.
    struct Claim {
        std::string address;
        std::size_t cutAt = 0;
        bool returned = false;
        std::chrono::nanoseconds seen{0};
        std::chrono::nanoseconds since{0};
    };
    // The turn of one carrier, and the addresses awaiting it: of posts, only hosts that connected.
    struct Turn {
        explicit Turn(std::size_t allowance) : account(allowance, turnForgivenIn) {}
        CostlySenders account;
        std::deque<Claim> awaiting; // the least recently seen first
    };
    Turn& turnOf(Carrier carrier) { return turns_[carrier == Carrier::post ? 1 : 0]; }
    // Called with turnMutex_ held.
    static Claim* claimOf(Turn& turn, const std::string& address);
    // The address's claim, seen again at `now`, which puts it last to be forgotten; none if it has none.
    static Claim* renewClaim(Turn& turn, const std::string& address, std::chrono::nanoseconds now);
    static void rememberAwaiting(Turn& turn, const std::string& address, std::size_t cutAt,
                                 std::chrono::nanoseconds now, std::chrono::nanoseconds sent);
    static void forgetAwaiting(Turn& turn, const std::string& address);
    static void forgetSilentClaims(Turn& turn, std::chrono::nanoseconds now);

    void release(std::size_t held);

    CostlySenders together_;
    // What decodes running now may still cost, held against the shared account until they settle.
    std::mutex holdMutex_;
    std::size_t held_ = 0;
    CostlySenders addresses_;
    const std::size_t cheap_;
    std::array<Turn, 2> turns_; // datagrams', posts'
    const std::size_t turn_;
    // Whether a turn is free and its taking are one step.
    std::mutex turnMutex_;
};

} // namespace tandrel
