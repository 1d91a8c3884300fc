#pragma once
// The work senders' payloads cost to decode. The work of each decode, whether it succeeds or not,
// is held against its sender and forgiven over time; a sender's next decode may cost no more than
// what its allowance leaves (its headroom), and while it owes its whole allowance its messages are
// dropped unread. A debt is capped at the allowance, so that whatever was sent, a sender owing it is
// heard again within the forgiving time. A peer that keeps sending costly payloads then costs the receiver
// one such decode now and then instead of a core, while an honest peer, whose payloads are small beside the
// allowance, is always heard. A sender may be an address, or one account that many share. Times on
// the host clock. Safe from any thread.
#include "gateway/wire/PayloadBudget.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tandrel {

class CostlySenders {
public:
    // What a sender may owe and still be heard: one decode of the largest payload passes, a second
    // soon after is cut short where the first left off.
    static constexpr std::size_t defaultAllowance = mostDecodedPayloadBytes;
    // How long forgiving a whole allowance takes by default: a peer that keeps sending such payloads
    // has one decoded a minute.
    static constexpr std::chrono::seconds forgivenIn{60};

    explicit CostlySenders(std::size_t allowance = defaultAllowance,
                           std::chrono::nanoseconds forgivenWithin = forgivenIn)
        : allowance_(allowance), forgivenWithin_(forgivenWithin) {}
    // Senders remembered at most; past it, those that owe least are forgotten first.
    static constexpr std::size_t remembered = 4096;

    bool admits(const std::string& sender, std::chrono::nanoseconds now) { return headroom(sender, now) > 0; }
    // What the sender's next decode may cost; 0 while it owes its whole allowance.
    std::size_t headroom(const std::string& sender, std::chrono::nanoseconds now);
    void charge(const std::string& sender, std::size_t work, std::chrono::nanoseconds now);
    // Takes back up to `work` of what the sender owes: work held against it before it was done.
    void refund(const std::string& sender, std::size_t work, std::chrono::nanoseconds now);
    // What the sender owes now.
    double owes(const std::string& sender, std::chrono::nanoseconds now);
    // Forgets what the sender owes.
    void forget(const std::string& sender);

private:
    struct Debt {
        double bytes = 0;
        std::chrono::nanoseconds at{0};
    };
    double owed(const Debt& debt, std::chrono::nanoseconds now) const;
    void forgetOne(std::chrono::nanoseconds now);

    const std::size_t allowance_;
    const std::chrono::nanoseconds forgivenWithin_;
    std::mutex mutex_;
    std::unordered_map<std::string, Debt> debts_;
};

} // namespace tandrel
