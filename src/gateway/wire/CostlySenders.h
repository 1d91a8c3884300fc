#pragma once
// Senders whose payloads were refused after costing work to decode. The work of each refused
// decode is held against its sender's address and forgiven over time; while a sender owes more
// than its allowance its messages are dropped unread. A peer that keeps sending what the budget
// refuses then costs the receiver one such decode now and then instead of a core, while an honest
// peer, whose payloads decode, owes nothing. Times on the host clock. Safe from any thread.
#include "gateway/wire/PayloadBudget.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tandrel {

class CostlySenders {
public:
    // What a sender may owe and still be heard: one refusal of the largest payload passes, a second
    // soon after silences the sender until the first is forgiven.
    static constexpr std::size_t defaultAllowance = mostDecodedPayloadBytes;
    // How long forgiving a whole allowance takes: a peer that keeps sending such payloads has one
    // decoded a minute.
    static constexpr std::chrono::seconds forgivenIn{60};

    explicit CostlySenders(std::size_t allowance = defaultAllowance) : allowance_(allowance) {}
    // Senders remembered at most; past it, those that owe least are forgotten first.
    static constexpr std::size_t remembered = 4096;

    bool admits(const std::string& sender, std::chrono::nanoseconds now);
    void charge(const std::string& sender, std::size_t work, std::chrono::nanoseconds now);

private:
    struct Debt {
        double bytes = 0;
        std::chrono::nanoseconds at{0};
    };
    double owed(const Debt& debt, std::chrono::nanoseconds now) const;
    void forgetOne(std::chrono::nanoseconds now);

    const std::size_t allowance_;
    std::mutex mutex_;
    std::unordered_map<std::string, Debt> debts_;
};

} // namespace tandrel
