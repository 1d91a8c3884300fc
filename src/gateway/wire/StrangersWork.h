#pragma once
// The decoding work that strangers (every sender but the followed controller) may cost together,
// for one kind of message, whatever the number of their addresses and whether they send datagrams
// or posts. Past it, an address is heard for a cue's worth a minute, and the others not until the
// strangers' debt is forgiven. One turn at a time goes beyond that, with the bound of a large
// composition, to an address that has cost nothing lately: a controller not followed yet (at show
// start, or restarted) sends its composition before anything else, and that cannot wait for
// strangers to stop. The turn is an account of its own, so that strangers on many fresh addresses
// cost at most one such decode at a time and a few a minute. Each address is held to an allowance
// of its own as well (CostlySenders), which the caller keeps. Safe from any thread.
#include "gateway/wire/CostlySenders.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace tandrel {

// What a stranger's decode may cost, as held against the strangers' accounts until it is settled.
struct StrangerHold {
    std::size_t allowed = 0;
    std::size_t shared = 0; // held against the shared account (or the address's own share)
    bool turn = false;      // the newcomer's turn is held
};

class StrangersWork {
public:
    // `together`: what strangers together may owe; `cheap`: what an address may owe past it;
    // `turn`: what the newcomer's turn allows, forgiven in a minute (0: no turn).
    StrangersWork(std::size_t together, std::size_t cheap, std::size_t turn = 0)
        : together_(together), addresses_(cheap), turns_(turn), turn_(turn) {}

    // What the next decode of a stranger at `address` may cost, given what its own allowance leaves;
    // 0: it is not to be decoded. Held against strangers together at once, so that decodes running
    // side by side (posts) cannot each count on the same headroom; `charge` then settles it with
    // what the decode cost.
    StrangerHold allowance(const std::string& address, std::size_t addressHeadroom,
                           std::chrono::nanoseconds now);
    void charge(const std::string& address, std::size_t work, const StrangerHold& hold,
                std::chrono::nanoseconds now);
    // What the strangers at `address` have cost lately, by datagram and by post.
    double owes(const std::string& address, std::chrono::nanoseconds now) {
        return addresses_.owes(address, now);
    }
    // Forgets what `address` cost as a stranger: a controller followed from it is none.
    void forgive(const std::string& address) { addresses_.forget(address); }

private:
    CostlySenders together_;
    CostlySenders addresses_;
    CostlySenders turns_;
    const std::size_t turn_;
    // Whether the turn is free and its taking are one step.
    std::mutex turnMutex_;
};

} // namespace tandrel
