// What strangers may cost together: a decode's allowance is held while it runs, so that decodes side
// by side cannot each count on the same headroom, and settled with what it cost; past the shared
// account, an address is heard for a cue's worth until it owes that, and one at a time an address
// that has cost nothing lately has the newcomer's turn.
#include "gateway/wire/StrangersWork.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t mebibyte = std::size_t(1) << 20;
constexpr std::size_t plenty = 400 * mebibyte;

TEST(StrangersWork, AnAllowanceIsHeldWhileItsDecodeRunsThenSettledWithWhatItCost) {
    StrangersWork strangers(8 * mebibyte, mebibyte);
    const auto first = strangers.allowance("10.0.0.1", plenty, 1s);
    EXPECT_EQ(first.allowed, 8 * mebibyte);
    const auto second = strangers.allowance("10.0.0.2", plenty, 1s);
    EXPECT_EQ(second.allowed, mebibyte) << "while the first decode runs";
    const auto third = strangers.allowance("10.0.0.3", 4096, 1s);
    EXPECT_EQ(third.allowed, 4096u) << "what its address may still owe";
    strangers.charge("10.0.0.1", 2 * mebibyte, first, 1s);
    const std::size_t rest = 6 * mebibyte - mebibyte - 4096;
    const auto fourth = strangers.allowance("10.0.0.4", plenty, 1s);
    EXPECT_EQ(fourth.allowed, rest);
    strangers.charge("10.0.0.4", rest - 100, fourth, 1s);
    const auto sixth = strangers.allowance("10.0.0.6", plenty, 1s);
    EXPECT_EQ(sixth.allowed, mebibyte)
        << "a few bytes left of the shared account cut no address's own share short";

    strangers.charge("10.0.0.6", 100, sixth, 1s);
    strangers.charge("10.0.0.2", mebibyte, second, 1s);
    EXPECT_EQ(strangers.allowance("10.0.0.2", plenty, 1s).allowed, 0u)
        << "the shared account is spent, and its own";
    EXPECT_GT(strangers.owes("10.0.0.2", 1s), strangers.owes("10.0.0.5", 1s));
}

// Strangers on any number of fresh addresses have one turn at a time, and a few a minute: a decode
// that needed it spends it until forgiven, one its address's share allowed leaves it free, and an
// address that has cost anything lately waits behind newcomers.
TEST(StrangersWork, TheNewcomersTurnGoesToOneAddressThatHasCostNothingAtATime) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    const auto first = strangers.allowance("10.0.0.1", plenty, 1s);
    EXPECT_EQ(first.allowed, 64 * mebibyte) << "more than the strangers' account holds";
    const auto second = strangers.allowance("10.0.0.2", plenty, 1s);
    EXPECT_EQ(second.allowed, mebibyte) << "while the turn is held";
    strangers.charge("10.0.0.2", 100, second, 1s);
    strangers.charge("10.0.0.1", 100, first, 1s);

    const auto cheap = strangers.allowance("10.0.0.3", plenty, 1s);
    EXPECT_EQ(cheap.allowed, 64 * mebibyte) << "a cheap decode left the turn free";
    strangers.charge("10.0.0.3", 16 * mebibyte, cheap, 1s);
    for (const char* address : {"10.0.0.4", "10.0.0.5"}) {
        const auto late = strangers.allowance(address, plenty, 2s);
        EXPECT_EQ(late.allowed, mebibyte) << address << ": the turn is spent";
        strangers.charge(address, 100, late, 2s);
    }
    EXPECT_EQ(strangers.allowance("10.0.0.3", plenty, 20s).allowed, 0u) << "it owes the turn it had";
    const auto bounded = strangers.allowance("10.0.0.6", 4 * mebibyte, 20s);
    EXPECT_EQ(bounded.allowed, 4 * mebibyte) << "forgiven in 15 s; no more than what its address may owe";
    strangers.charge("10.0.0.6", 100, bounded, 20s);
    EXPECT_EQ(strangers.allowance("10.0.0.7", plenty, 20s).allowed, 64 * mebibyte);
}

// A datagram's source costs nothing to forge: strangers sending each costly datagram from a fresh
// source spend the datagrams' turn alone, and a composition, which always comes by post, has the
// posts' turn.
TEST(StrangersWork, DatagramsAndPostsHaveATurnEach) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    for (const char* source : {"10.0.1.1", "10.0.1.2"}) {
        const auto forged = strangers.allowance(source, plenty, 1s, Carrier::datagram);
        strangers.charge(source, 40 * mebibyte, forged, 1s);
    }
    EXPECT_EQ(strangers.allowance("10.0.1.3", plenty, 2s, Carrier::datagram).allowed, mebibyte)
        << "the datagrams' turn is spent";
    const auto composition = strangers.allowance("10.0.0.2", plenty, 2s, Carrier::post);
    EXPECT_EQ(composition.allowed, 64 * mebibyte);
    EXPECT_TRUE(composition.turn);
}

// A newcomer cut short where its share ended, only because the turn was held or spent, keeps its
// claim to the next turn, though it now owes what the cut decode cost; having had a turn, it is a
// stranger like any other.
TEST(StrangersWork, ANewcomerCutShortForWantOfTheTurnHasTheNextOne) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    const auto holder = strangers.allowance("10.0.0.1", plenty, 1s, Carrier::post);
    ASSERT_TRUE(holder.turn);
    const auto controller = strangers.allowance("10.0.0.2", plenty, 1s, Carrier::post);
    EXPECT_FALSE(controller.turn);
    strangers.charge("10.0.0.2", controller.allowed, controller, 1s);
    const auto cheap = strangers.allowance("10.0.0.3", plenty, 1s, Carrier::post);
    strangers.charge("10.0.0.3", 900 * 1024, cheap, 1s);
    strangers.charge("10.0.0.1", 40 * mebibyte, holder, 1s);
    // Forged sources, more than are remembered, cut short for want of the datagrams' turn: they
    // await that turn, and take nothing from the posts' awaiting.
    const auto forged = strangers.allowance("10.1.0.0", plenty, 1s, Carrier::datagram);
    strangers.charge("10.1.0.0", 40 * mebibyte, forged, 1s);
    for (std::size_t source = 1; source <= StrangersWork::awaitingRemembered + 10; ++source) {
        const std::string address =
            "10.1." + std::to_string(source / 250) + "." + std::to_string(source % 250);
        const auto cut = strangers.allowance(address, plenty, 1s, Carrier::datagram);
        ASSERT_TRUE(cut.awaitsTurn);
        strangers.charge(address, cut.allowed, cut, 1s);
    }

    // 40 MiB of the turn are forgiven in 37.5 s, a cue's worth of an address's debt in 60 s.
    const auto later = 40s;
    ASSERT_GT(strangers.owes("10.0.0.2", later), 0.0);
    const auto costly = strangers.allowance("10.0.0.3", plenty, later, Carrier::post);
    EXPECT_FALSE(costly.turn) << "it has cost, and was cut short by nothing";
    strangers.charge("10.0.0.3", 100, costly, later);
    const auto next = strangers.allowance("10.0.0.2", plenty, later, Carrier::post);
    EXPECT_TRUE(next.turn);
    strangers.charge("10.0.0.2", 15 * mebibyte, next, later);
    EXPECT_FALSE(strangers.allowance("10.0.0.2", plenty, 80s, Carrier::post).turn);
}

} // namespace
} // namespace tandrel
