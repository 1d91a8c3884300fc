// Senders whose refused payloads cost much are not heard until that work is forgiven, and owe their
// allowance at most; the others, and senders whose failures are cheap, are heard throughout, and the
// senders remembered are bounded.
#include "gateway/wire/CostlySenders.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

TEST(CostlySenders, ASenderRepeatingCostlyRefusalsIsSilencedUntilTheyAreForgiven) {
    CostlySenders senders;
    const std::chrono::nanoseconds start = 100s;
    const std::size_t refusal = CostlySenders::defaultAllowance - 1;
    for (int i = 0; i < 10'000; ++i)
        senders.charge("10.0.0.9", 1'000, start); // cheap failures: malformed text
    EXPECT_TRUE(senders.admits("10.0.0.9", start));

    senders.charge("10.0.0.7", refusal, start);
    EXPECT_TRUE(senders.admits("10.0.0.7", start)) << "one refusal passes";
    for (int i = 0; i < 5; ++i)
        senders.charge("10.0.0.7", refusal, start);
    EXPECT_FALSE(senders.admits("10.0.0.7", start));
    // However much was sent, it owes its allowance at most: heard again as it is forgiven.
    const std::size_t tenth = CostlySenders::defaultAllowance / 10;
    EXPECT_NEAR(double(senders.headroom("10.0.0.7", start + CostlySenders::forgivenIn / 10)), double(tenth),
                1.0);
    EXPECT_EQ(senders.headroom("10.0.0.7", start + CostlySenders::forgivenIn),
              CostlySenders::defaultAllowance);
    EXPECT_TRUE(senders.admits("10.0.0.8", start)) << "others are heard";

    // Past the bound the senders owing least are forgotten; the costly one is still refused.
    for (std::size_t i = 0; i < CostlySenders::remembered + 10; ++i)
        senders.charge("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 1, start);
    senders.charge("10.0.0.6", refusal, start);
    senders.charge("10.0.0.6", refusal, start);
    EXPECT_FALSE(senders.admits("10.0.0.6", start));
}

} // namespace
} // namespace tandrel
