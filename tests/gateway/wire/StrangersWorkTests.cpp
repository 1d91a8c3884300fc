// What strangers may cost together: a decode's allowance is held while it runs, so that decodes side
// by side cannot each count on the same headroom, and settled with what it cost; past the shared
// account, an address is heard for a cue's worth until it owes that, and one at a time an address
// cut short there that comes back has the newcomer's turn.
#include "gateway/wire/StrangersWork.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
    EXPECT_EQ(strangers.standing("10.0.0.2", 1s), Standing::cutShort);
    EXPECT_EQ(strangers.standing("10.0.0.6", 1s), Standing::owesALittle);
    EXPECT_EQ(strangers.standing("10.0.0.5", 1s), Standing::owesNothing);
}

// Spends the strangers' shared account of `strangers` at `now`.
void spendTheSharedAccount(StrangersWork& strangers, std::chrono::nanoseconds now) {
    const auto spender = strangers.allowance("10.9.9.9", plenty, now);
    strangers.charge("10.9.9.9", spender.allowed, spender, now);
}

// Once strangers have spent their account, a first payload from an address is decoded within its share
// only; cut short there, the address claims the turn, and has it when it sends again and the turn is
// free. Strangers sending each payload from a fresh source never come back for it. While it waits, a
// claimant is not decoded again where its share would cut it short as before.
TEST(StrangersWork, TheTurnGoesToAnAddressThatComesBackAfterItsShareCutItShort) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    spendTheSharedAccount(strangers, 1s);
    const auto first = strangers.allowance("10.0.0.1", plenty, 1s);
    EXPECT_EQ(first.allowed, mebibyte);
    EXPECT_FALSE(first.turn) << "a first payload never has the turn";
    strangers.charge("10.0.0.1", first.allowed, first, 1s);
    EXPECT_EQ(strangers.standing("10.0.0.1", 1s), Standing::owesNothing)
        << "claiming the turn buys no place before a newcomer";
    const auto again = strangers.allowance("10.0.0.1", plenty, 1500ms);
    EXPECT_TRUE(again.turn);
    EXPECT_EQ(again.allowed, 64 * mebibyte);

    const auto second = strangers.allowance("10.0.0.2", plenty, 1500ms);
    strangers.charge("10.0.0.2", second.allowed, second, 1500ms);
    EXPECT_EQ(strangers.allowance("10.0.0.2", plenty, 2s).allowed, 0u)
        << "while the turn is held, not cut short again";
    strangers.charge("10.0.0.1", 16 * mebibyte, again, 2s); // the turn owes a quarter of its allowance
    const auto free = 2s + StrangersWork::turnForgivenIn / 4;
    for (int source = 0; source < 300; ++source) {
        const std::string forged =
            "10.1." + std::to_string(source / 250) + "." + std::to_string(source % 250);
        const auto cut = strangers.allowance(forged, plenty, 3s);
        EXPECT_FALSE(cut.turn);
        strangers.charge(forged, cut.allowed, cut, 3s);
    }
    // It comes back as a controller repeating its state does.
    for (auto at = std::chrono::nanoseconds(3500ms); at < free; at += 500ms)
        EXPECT_EQ(strangers.allowance("10.0.0.2", plenty, at).allowed, 0u)
            << "while the turn is held, not cut short again";
    const auto next = strangers.allowance("10.0.0.2", plenty, free + 100ms);
    EXPECT_TRUE(next.turn) << "its claim outlived 300 fresh sources', since it came back";
    strangers.charge("10.0.0.2", 2 * mebibyte, next, free + 100ms);
    const auto fresh = strangers.allowance("10.2.0.1", plenty, free + 1s);
    EXPECT_FALSE(fresh.turn) << "the turn is free, but a fresh source has not come back";
    strangers.charge("10.2.0.1", fresh.allowed, fresh, free + 1s);
}

// Fresh sources sending their copies in a burst, however many sources and copies, never take the turn
// from a claimant that sends again half a second later, as a controller repeating its state does: its
// claim has matured by then, and theirs never do while their bursts last. Past the first, their copies
// cost nothing.
TEST(StrangersWork, BurstsOfCopiesNeverTakeTheTurnFromAClaimantRepeatingAsAControllerDoes) {
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    const std::vector<std::uint32_t> seeds = testSeeds(1, 40);
    for (Carrier carrier : {Carrier::datagram, Carrier::post})
        for (const std::uint32_t seed : seeds) {
            std::mt19937 random(seed);
            auto between = [&](int least, int most) {
                return std::uniform_int_distribution(least, most)(random);
            };
            StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
            const auto spender = strangers.allowance("10.9.9.9", plenty, 1s, Carrier::post); // all of it
            strangers.charge("10.9.9.9", spender.allowed, spender, 1s);
            const std::string controller = "10.0.0.9";
            const nanoseconds first = 1s + milliseconds(between(0, 499));
            std::vector<std::pair<nanoseconds, std::string>> sends{{first, controller},
                                                                   {first + 500ms, controller}};
            // Fewer than the places for claims: past them, each costing a cheap share to make, the
            // oldest claim that never came back is forgotten first.
            const int sources = between(1, int(StrangersWork::awaitingRemembered) - 2);
            for (int source = 0; source < sources; ++source) {
                const std::string forged =
                    "10.1." + std::to_string(source / 250) + "." + std::to_string(source % 250);
                const int copies = between(2, 60);
                const int gap = between(1, int(StrangersWork::claimMatureAfter.count() - 1) / (copies - 1));
                nanoseconds at = 1s + milliseconds(between(0, 1000));
                for (int copy = 0; copy < copies; ++copy, at += milliseconds(gap))
                    sends.emplace_back(at, forged);
            }
            std::ranges::stable_sort(sends, {}, &std::pair<nanoseconds, std::string>::first);
            std::map<std::string, std::size_t> allowed;
            std::optional<std::pair<nanoseconds, std::string>> taken;
            for (const auto& [at, address] : sends) {
                const StrangerHold hold = strangers.allowance(address, plenty, at, carrier);
                if (hold.turn) {
                    taken = {at, address};
                    break;
                }
                allowed[address] += hold.allowed;
                strangers.charge(address, hold.allowed, hold, at);
            }
            ASSERT_TRUE(taken) << "seed " << seed;
            EXPECT_EQ(taken->second, controller) << "seed " << seed << ", " << sources << " sources";
            EXPECT_EQ(taken->first, first + 500ms) << "seed " << seed;
            for (const auto& [address, bytes] : allowed)
                EXPECT_LE(bytes, mebibyte)
                    << "seed " << seed << ": " << address << "'s copies cost more than its first";
        }
}

// Claims stored up in advance: every place taken by addresses cut short that came back, while the
// turn is held. A claimant that comes back every half second, as a controller repeating its state
// does, keeps its claim whatever the seed's addresses do, so long as fewer than the places come and
// come back between two of its returns.
TEST(StrangersWork, ClaimsStoredUpInAdvanceNeitherPushOutNorOutlastAClaimantThatComesBack) {
    for (const std::uint32_t seed : testSeeds(1, 5)) {
        std::mt19937 random(seed);
        auto between = [&](int least, int most) {
            return std::uniform_int_distribution(least, most)(random);
        };
        StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
        spendTheSharedAccount(strangers, 1s);
        const auto holder = strangers.allowance("10.0.0.1", plenty, 1s);
        strangers.charge("10.0.0.1", holder.allowed, holder, 1s);
        const auto back = 1s + StrangersWork::claimMatureAfter;
        const auto turn = strangers.allowance("10.0.0.1", plenty, back);
        ASSERT_TRUE(turn.turn);
        strangers.charge("10.0.0.1", 64 * mebibyte, turn, back); // held for the whole forgiving time
        const auto held = back + StrangersWork::turnForgivenIn;
        int address = 0;
        auto claimAndComeBack = [&](std::chrono::nanoseconds at) {
            const std::string claimant =
                "10.1." + std::to_string(address / 250) + "." + std::to_string(address % 250);
            ++address;
            const auto cut = strangers.allowance(claimant, plenty, at);
            strangers.charge(claimant, cut.allowed, cut, at);
            strangers.allowance(claimant, plenty, at);
            return claimant;
        };
        for (std::size_t claim = 0; claim < StrangersWork::awaitingRemembered; ++claim)
            claimAndComeBack(1s);

        const std::string controller = "10.0.0.9";
        auto at = std::chrono::nanoseconds(1s + std::chrono::milliseconds(between(0, 1000)));
        const auto cut = strangers.allowance(controller, plenty, at);
        strangers.charge(controller, cut.allowed, cut, at);
        for (int round = 0; at < held; ++round, at += 500ms) {
            EXPECT_EQ(strangers.allowance(controller, plenty, at).allowed, 0u) << "seed " << seed;
            for (int more = between(0, int(StrangersWork::awaitingRemembered) - 2); more > 0; --more)
                claimAndComeBack(at);
            EXPECT_EQ(strangers.standing(controller, at), Standing::owesNothing)
                << "seed " << seed << ": its claim forgotten in round " << round;
        }
    }
}

// A claim not renewed is forgotten once the time a claim is kept has passed: the address then owes
// what its cut cost, as any address cut short.
TEST(StrangersWork, AClaimNotRenewedIsForgotten) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    spendTheSharedAccount(strangers, 1s);
    const auto cut = strangers.allowance("10.0.0.1", plenty, 1s);
    strangers.charge("10.0.0.1", cut.allowed, cut, 1s);
    const auto kept = 1s + StrangersWork::claimForgottenAfter;
    EXPECT_EQ(strangers.standing("10.0.0.1", kept - 1ms), Standing::owesNothing);
    EXPECT_EQ(strangers.standing("10.0.0.1", kept), Standing::owesALittle);
    EXPECT_FALSE(strangers.allowance("10.0.0.1", plenty, kept).turn)
        << "to claim again, it is cut short again";
}

// A datagram's source costs nothing to forge: posts have a turn of their own, and a claim to one
// turn is no claim to the other.
TEST(StrangersWork, DatagramsAndPostsHaveATurnEach) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    spendTheSharedAccount(strangers, 1s);
    for (Carrier carrier : {Carrier::datagram, Carrier::post}) {
        const auto cut = strangers.allowance("10.0.0.1", plenty, 1s, carrier);
        strangers.charge("10.0.0.1", cut.allowed, cut, 1s);
    }
    const auto datagram = strangers.allowance("10.0.0.1", plenty, 2s, Carrier::datagram);
    ASSERT_TRUE(datagram.turn);
    const auto post = strangers.allowance("10.0.0.1", plenty, 2s, Carrier::post);
    EXPECT_TRUE(post.turn) << "the datagrams' turn is held";
    strangers.charge("10.0.0.1", 40 * mebibyte, datagram, 2s);
    strangers.charge("10.0.0.1", 40 * mebibyte, post, 2s);

    const auto cut = strangers.allowance("10.0.0.3", plenty, 3s, Carrier::datagram);
    strangers.charge("10.0.0.3", cut.allowed, cut, 3s);
    EXPECT_FALSE(strangers.allowance("10.0.0.3", plenty, 4s, Carrier::post).turn)
        << "it claimed the datagrams' turn only";
}

} // namespace
} // namespace tandrel
