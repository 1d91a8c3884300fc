// What strangers may cost together: a decode's allowance is held while it runs, so that decodes side
// by side cannot each count on the same headroom, and settled with what it cost; past the shared
// account, an address is heard for a cue's worth until it owes that.
#include "gateway/wire/StrangersWork.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

TEST(StrangersWork, AnAllowanceIsHeldWhileItsDecodeRunsThenSettledWithWhatItCost) {
    constexpr std::size_t mebibyte = std::size_t(1) << 20;
    StrangersWork strangers(8 * mebibyte, mebibyte);
    const std::size_t plenty = 400 * mebibyte;
    EXPECT_EQ(strangers.allowance("10.0.0.1", plenty, 1s), 8 * mebibyte);
    EXPECT_EQ(strangers.allowance("10.0.0.2", plenty, 1s), mebibyte) << "while the first decode runs";
    EXPECT_EQ(strangers.allowance("10.0.0.3", 4096, 1s), 4096u) << "what its address may still owe";
    strangers.charge("10.0.0.1", 2 * mebibyte, 8 * mebibyte, 1s);
    const std::size_t rest = 6 * mebibyte - mebibyte - 4096;
    EXPECT_EQ(strangers.allowance("10.0.0.4", plenty, 1s), rest);
    strangers.charge("10.0.0.4", rest - 100, rest, 1s);
    EXPECT_EQ(strangers.allowance("10.0.0.6", plenty, 1s), mebibyte)
        << "a few bytes left of the shared account cut no address's own share short";

    strangers.charge("10.0.0.6", 100, mebibyte, 1s);
    strangers.charge("10.0.0.2", mebibyte, mebibyte, 1s);
    EXPECT_EQ(strangers.allowance("10.0.0.2", plenty, 1s), 0u) << "the shared account is spent, and its own";
    EXPECT_GT(strangers.owes("10.0.0.2", 1s), strangers.owes("10.0.0.5", 1s));
}

} // namespace
} // namespace tandrel
