// What strangers may cost together: a decode's allowance is held while it runs, so that decodes side
// by side cannot each count on the same headroom, and settled with what it cost. Past the shared
// account, where no turn is kept (notices) an address is heard for a cheap share until it owes that;
// where one is (states), a stranger has no share at all, and one at a time an address cut short that
// comes back has the newcomer's turn, first come.
#include "gateway/wire/StrangersWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t mebibyte = std::size_t(1) << 20;
constexpr std::size_t plenty = 400 * mebibyte;

// Without a turn, as for notices.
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

// A seed's choices.
struct Choices {
    explicit Choices(std::uint32_t seed) : random(seed) {}
    int between(int least, int most) { return std::uniform_int_distribution(least, most)(random); }
    std::mt19937 random;
};

// Spends the strangers' shared account of `strangers` at `now`.
void spendTheSharedAccount(StrangersWork& strangers, std::chrono::nanoseconds now) {
    const auto spender = strangers.allowance("10.9.9.9", plenty, now, Carrier::post);
    strangers.charge("10.9.9.9", spender.allowed, spender, now);
    strangers.forgive("10.9.9.9"); // no claimant of the turns
}

// A stranger's decode as the gateway makes it: within what it is allowed, cut short there when its
// payload needs `work` more; its hold.
StrangerHold decodeFrom(StrangersWork& strangers, const std::string& address, std::size_t work,
                        std::chrono::nanoseconds now, Carrier carrier = Carrier::datagram) {
    const auto hold = strangers.allowance(address, plenty, now, carrier);
    if (hold.allowed > 0)
        strangers.charge(address, std::min(work, hold.allowed), hold, now);
    return hold;
}

// What the shared account of `strangers` forgives within `elapsed`, and a byte.
std::size_t forgivenWithin(std::size_t account, std::chrono::nanoseconds elapsed) {
    return std::size_t(double(account) * std::chrono::duration<double>(elapsed).count() /
                       std::chrono::duration<double>(CostlySenders::forgivenIn).count()) +
           1;
}

// Once strangers have spent their account, a first payload from an address has no share at all;
// cut short before any decode, the address claims the turn, and has it when it sends again and the
// turn is free. Strangers sending each payload from a fresh source never come back for it. While it
// waits, a claimant draws no more than the account forgives meanwhile.
TEST(StrangersWork, TheTurnGoesToAnAddressThatComesBackAfterItsShareCutItShort) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
    spendTheSharedAccount(strangers, 1s);
    const auto first = strangers.allowance("10.0.0.1", plenty, 1s);
    EXPECT_EQ(first.allowed, 0u) << "no share past the shared account";
    EXPECT_FALSE(first.turn) << "a first payload never has the turn";
    EXPECT_EQ(strangers.standing("10.0.0.1", 1s), Standing::owesNothing)
        << "claiming the turn buys no place before a newcomer";
    const auto again = strangers.allowance("10.0.0.1", plenty, 1500ms);
    EXPECT_TRUE(again.turn);
    EXPECT_EQ(again.allowed, 64 * mebibyte);

    decodeFrom(strangers, "10.0.0.2", plenty, 1500ms);
    strangers.charge("10.0.0.1", 16 * mebibyte, again, 2s); // the turn owes a quarter of its allowance
    const auto free = 2s + StrangersWork::turnForgivenIn / 4;
    for (int source = 0; source < 300; ++source) {
        const std::string forged =
            "10.1." + std::to_string(source / 250) + "." + std::to_string(source % 250);
        EXPECT_FALSE(decodeFrom(strangers, forged, plenty, 3s).turn);
    }
    // It comes back as a controller repeating its state does.
    for (auto at = std::chrono::nanoseconds(2s); at < free; at += 500ms) {
        const auto cut = decodeFrom(strangers, "10.0.0.2", plenty, at);
        EXPECT_FALSE(cut.turn) << "the turn is held";
        EXPECT_LE(cut.allowed, forgivenWithin(8 * mebibyte, 500ms)) << "while it waits for the turn";
    }
    const auto next = strangers.allowance("10.0.0.2", plenty, free + 100ms);
    EXPECT_TRUE(next.turn) << "its claim outlived 300 fresh sources', since it came back";
    strangers.charge("10.0.0.2", 2 * mebibyte, next, free + 100ms);
    EXPECT_FALSE(decodeFrom(strangers, "10.2.0.1", plenty, free + 1s).turn)
        << "the turn is free, but a fresh source has not come back";
}

// Claims stored up in advance: every place taken by addresses cut short that came back, while the
// turn is held. A claimant that comes back every half second, as a controller repeating its state
// does, keeps its claim whatever the seed's addresses do, so long as fewer than the places come and
// come back between two of its returns.
TEST(StrangersWork, ClaimsStoredUpInAdvanceNeitherPushOutNorOutlastAClaimantThatComesBack) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        Choices choices(seed);
        StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
        spendTheSharedAccount(strangers, 1s);
        const auto holder = strangers.allowance("10.0.0.1", plenty, 1s);
        strangers.charge("10.0.0.1", holder.allowed, holder, 1s);
        const auto turn = strangers.allowance("10.0.0.1", plenty, 1s);
        ASSERT_TRUE(turn.turn);
        strangers.charge("10.0.0.1", 64 * mebibyte, turn, 1s); // held for the whole forgiving time
        const auto held = 1s + StrangersWork::turnForgivenIn;
        int address = 0;
        auto claimAndComeBack = [&](std::chrono::nanoseconds at) {
            const std::string claimant =
                "10.1." + std::to_string(address / 250) + "." + std::to_string(address % 250);
            ++address;
            decodeFrom(strangers, claimant, plenty, at);
            decodeFrom(strangers, claimant, plenty, at);
            return claimant;
        };
        for (std::size_t claim = 0; claim < StrangersWork::awaitingRemembered; ++claim)
            claimAndComeBack(1s);

        const std::string controller = "10.0.0.9";
        auto at = std::chrono::nanoseconds(1s + std::chrono::milliseconds(choices.between(0, 1000)));
        decodeFrom(strangers, controller, plenty, at);
        for (int round = 0; at < held; ++round, at += 500ms) {
            EXPECT_FALSE(decodeFrom(strangers, controller, plenty, at).turn) << "seed " << seed;
            for (int more = choices.between(0, int(StrangersWork::awaitingRemembered) - 2); more > 0; --more)
                claimAndComeBack(at);
            EXPECT_EQ(strangers.standing(controller, at), Standing::owesNothing)
                << "seed " << seed << ": its claim forgotten in round " << round;
        }
    }
}

// Strangers together, whatever their number: fixed addresses repeating and fresh sources each sending
// once, by datagram or post, each payload needing more than a cheap share. Over any period, the work
// they are allowed is within the shared account and the turns' allowances, each with what it forgives
// in that period.
TEST(StrangersWork, StrangersTogetherCostNoMoreThanTheAccountAndTheTurnsWhateverTheirNumber) {
    constexpr std::size_t together = 8 * mebibyte, turn = 64 * mebibyte;
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        Choices choices(seed);
        StrangersWork strangers(together, mebibyte, turn);
        const int fixed = choices.between(1, 300), freshEachRound = choices.between(0, 300);
        const auto period = std::chrono::milliseconds(choices.between(1, 20) * 500);
        int fresh = 0;
        double work = 0;
        for (std::chrono::nanoseconds at{0}; at <= period; at += 500ms) {
            for (int sender = 0; sender < fixed + freshEachRound; ++sender) {
                const std::string address =
                    sender < fixed
                        ? "10.0." + std::to_string(sender / 250) + "." + std::to_string(sender % 250)
                        : "10.1." + std::to_string(fresh / 250) + "." + std::to_string(fresh % 250);
                if (sender >= fixed)
                    ++fresh;
                const Carrier carrier = choices.between(0, 3) == 0 ? Carrier::post : Carrier::datagram;
                const auto hold = strangers.allowance(address, plenty, at, carrier);
                const std::size_t needs = std::size_t(choices.between(2, 40)) * mebibyte;
                strangers.charge(address, std::min(needs, hold.allowed), hold, at);
                work += double(std::min(needs, hold.allowed));
            }
        }
        const double forgiving = std::chrono::duration<double>(period).count();
        const double most =
            together * (1 + forgiving / std::chrono::duration<double>(CostlySenders::forgivenIn).count()) +
            2 * turn * (1 + forgiving / std::chrono::duration<double>(StrangersWork::turnForgivenIn).count());
        EXPECT_LE(work, most) << "seed " << seed << ": " << fixed << " fixed addresses, " << freshEachRound
                              << " fresh sources each half second";
    }
}

// First come, first served, for either carrier's turn: claimants repeating every half second from
// fixed addresses, each taking the turn for a decode of its own size and claiming again at the back;
// fresh sources that claim once and never come back; and a newcomer claiming among them. The newcomer
// has the turn within the bound the order states, in every seed: what the turn owed when it claimed,
// and for each claim made before its own one turn (its work over the forgiving rate, and one repeat),
// plus the live window and one repeat.
TEST(StrangersWork, AClaimantHasTheTurnAfterTheLiveClaimsMadeBeforeItsOwn) {
    using Milliseconds = std::chrono::milliseconds;
    constexpr Milliseconds repeat = 500ms, step = 10ms;
    const double forgivenPerMillisecond =
        64.0 * mebibyte /
        double(std::chrono::duration_cast<Milliseconds>(StrangersWork::turnForgivenIn).count());
    auto turnOf = [&](std::size_t work) {
        return Milliseconds(std::int64_t(double(work) / forgivenPerMillisecond) + 1);
    };
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Choices choices(seed);
        const Carrier carrier = seed % 2 == 0 ? Carrier::post : Carrier::datagram;
        StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
        spendTheSharedAccount(strangers, 0s);
        struct Sender {
            std::string address;
            std::size_t work;
            Milliseconds first;
            std::optional<Milliseconds> claimed;
        };
        std::vector<Sender> senders;
        for (int claimant = choices.between(1, 12); claimant > 0; --claimant)
            senders.push_back({"10.0.0." + std::to_string(10 + claimant),
                               std::size_t(choices.between(2, 64)) * mebibyte,
                               Milliseconds(choices.between(0, 49) * 10),
                               {}});
        senders.push_back({"10.0.0.9",
                           std::size_t(choices.between(2, 64)) * mebibyte,
                           Milliseconds(choices.between(100, 300) * 10),
                           {}});
        const Sender& newcomer = senders.back();
        const double freshEachStep = choices.between(0, 40) / 100.0;
        int fresh = 0;
        std::size_t lastTurnWork = 0;
        Milliseconds lastTurnAt{0};
        std::optional<Milliseconds> bound, taken;
        for (Milliseconds at{0}; !taken && at < 900s; at += step) {
            std::vector<Sender*> due;
            for (Sender& sender : senders)
                if (at >= sender.first && (at - sender.first) % repeat == 0ms)
                    due.push_back(&sender);
            std::ranges::shuffle(due, choices.random);
            for (Sender* sender : due) {
                const auto hold = strangers.allowance(sender->address, plenty, at, carrier);
                if (hold.turn) {
                    strangers.charge(sender->address, sender->work, hold, at);
                    lastTurnWork = sender->work;
                    lastTurnAt = at;
                    sender->claimed.reset();
                    if (sender == &newcomer)
                        taken = at;
                    continue;
                }
                if (hold.allowed > 0)
                    strangers.charge(sender->address, std::min(sender->work, hold.allowed), hold, at);
                if (sender->claimed || hold.allowed >= sender->work)
                    continue;
                sender->claimed = at;
                if (sender != &newcomer)
                    continue;
                const std::size_t owed =
                    lastTurnWork - std::min(lastTurnWork, std::size_t(forgivenPerMillisecond *
                                                                      double((at - lastTurnAt).count())));
                bound = at + turnOf(owed) + StrangersWork::claimLiveFor + repeat;
                for (const Sender& before : senders)
                    if (&before != &newcomer && before.claimed)
                        *bound += turnOf(before.work) + repeat;
            }
            if (std::bernoulli_distribution(freshEachStep)(choices.random)) {
                const std::string forged =
                    "10.1." + std::to_string(fresh / 250) + "." + std::to_string(fresh % 250);
                ++fresh;
                decodeFrom(strangers, forged, plenty, at, carrier);
            }
        }
        ASSERT_TRUE(bound) << "seed " << seed;
        ASSERT_TRUE(taken) << "seed " << seed;
        EXPECT_LE(taken->count(), bound->count())
            << "seed " << seed << ", " << senders.size() - 1 << " claimants";
    }
}

// A claim not renewed is forgotten once the time a claim is kept has passed: the address then owes
// what its cut cost (a cheap share from the account), as any address cut short.
TEST(StrangersWork, AClaimNotRenewedIsForgotten) {
    StrangersWork strangers(8 * mebibyte, mebibyte, 64 * mebibyte);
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
