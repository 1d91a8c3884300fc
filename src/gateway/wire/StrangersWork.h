#pragma once
// The decoding work that strangers (every sender but the followed controller) may cost together,
// for one kind of message, whatever the number of their addresses and whether they send datagrams
// or posts. Past it, a stranger's decode is cut to a cue's worth, and only for an address that has
// cost less than that lately (an honest controller not followed yet, whose states are small); the
// others are not heard until the strangers' debt is forgiven. Each address is held to an allowance
// of its own as well (CostlySenders), which the caller keeps. Safe from any thread.
#include "gateway/wire/CostlySenders.h"

#include <chrono>
#include <cstddef>

namespace tandrel {

class StrangersWork {
public:
    // `together`: what strangers together may owe; `cheap`: what a decode may cost past it, for an
    // address that owes less.
    StrangersWork(std::size_t together, std::size_t cheap) : together_(together), cheap_(cheap) {}

    // What the next decode of a stranger may cost, given its address's headroom and debt; 0: it is
    // not to be decoded.
    std::size_t allowance(std::size_t addressHeadroom, double addressOwes, std::chrono::nanoseconds now);
    void charge(std::size_t work, std::chrono::nanoseconds now) { together_.charge({}, work, now); }

private:
    CostlySenders together_;
    const std::size_t cheap_;
};

} // namespace tandrel
