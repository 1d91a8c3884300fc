#pragma once
// The decoding work that strangers (every sender but the followed controller) may cost together,
// for one kind of message, whatever the number of their addresses and whether they send datagrams
// or posts. Past it, an address is heard for a cue's worth a minute, an honest controller not
// followed yet (whose states are small) among them, and the others not until the strangers' debt
// is forgiven. Each address is held to an allowance of its own as well (CostlySenders), which the
// caller keeps. Safe from any thread.
#include "gateway/wire/CostlySenders.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace tandrel {

class StrangersWork {
public:
    // `together`: what strangers together may owe; `cheap`: what an address may owe past it.
    StrangersWork(std::size_t together, std::size_t cheap) : together_(together), addresses_(cheap) {}

    // What the next decode of a stranger at `address` may cost, given what its own allowance leaves;
    // 0: it is not to be decoded. Held against strangers together at once, so that decodes running
    // side by side (posts) cannot each count on the same headroom; `charge` then settles it with
    // what the decode cost.
    std::size_t allowance(const std::string& address, std::size_t addressHeadroom,
                          std::chrono::nanoseconds now);
    void charge(const std::string& address, std::size_t work, std::size_t allowed,
                std::chrono::nanoseconds now);
    // What the strangers at `address` have cost lately, by datagram and by post.
    double owes(const std::string& address, std::chrono::nanoseconds now) {
        return addresses_.owes(address, now);
    }

private:
    CostlySenders together_;
    CostlySenders addresses_;
};

} // namespace tandrel
