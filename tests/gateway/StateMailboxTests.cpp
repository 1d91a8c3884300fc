// States waiting to be decoded: each sender's few newest of each command wait, the senders taking
// turns, the followed controller goes first and keeps a place when strangers fill the box, strangers
// go by standing, then by how often they sent, a newcomer ranked before the last takes its place, and
// closing ends the waits; and, whatever the mix of strangers, a newcomer that owes nothing waits for
// each stranger ranked before it once at most, and for none that owes more.
#include "gateway/StateMailbox.h"
#include "gateway/wire/StrangersWork.h"
#include "support/FakeClock.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tandrel {
namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string taken(StateMailbox& box) {
    auto letter = box.take();
    return letter ? std::string(letter->datagram.begin(), letter->datagram.end()) : "none";
}

TEST(StateMailbox, EachSendersNewestOfEachCommandWaitAndSendersTakeTurns) {
    StateMailbox box(8, 2);
    const Recipient a("10.0.0.1", 48184), b("10.0.0.2", 48184);
    for (const char* flood : {"a1", "a2", "a3", "a4"})
        EXPECT_TRUE(box.put(bytes(flood), "set-state", a));
    EXPECT_TRUE(box.put(bytes("b1"), "set-state", b));
    EXPECT_TRUE(box.put(bytes("a5"), "state-update", a));
    EXPECT_EQ(box.waiting(), 3u);
    std::vector<std::string> order;
    while (box.waiting() > 0)
        order.push_back(taken(box));
    EXPECT_EQ(order, (std::vector<std::string>{"a3", "b1", "a5", "a4"}));
}

TEST(StateMailbox, TheFollowedSenderGoesFirstAndKeepsAPlaceInAFullBox) {
    StateMailbox box(2, 1);
    const Recipient controller("10.0.0.1", 48184), forger("10.0.0.1", 50000), stranger("10.0.0.3", 48184);
    EXPECT_TRUE(box.put(bytes("forged"), "set-state", forger));
    EXPECT_TRUE(box.put(bytes("stranger"), "set-state", stranger));
    EXPECT_FALSE(box.put(bytes("cue"), "set-state", controller)) << "full, and not followed yet";

    box.follow(controller);
    EXPECT_FALSE(box.followedWaiting());
    EXPECT_TRUE(box.put(bytes("cue"), "set-state", controller));
    EXPECT_TRUE(box.followedWaiting());
    EXPECT_EQ(box.waiting(), 2u) << "the stranger that came last gave way";
    EXPECT_EQ(taken(box), "cue");
    EXPECT_FALSE(box.followedWaiting());
    EXPECT_EQ(taken(box), "forged") << "the same address on another port is a stranger";
}

TEST(StateMailbox, ABoxFullOfTheFollowedSendersOwnStatesRefusesItsNextCommand) {
    StateMailbox box(1, 1);
    const Recipient controller("10.0.0.1", 48184);
    box.follow(controller);
    EXPECT_TRUE(box.put(bytes("set"), "set-state", controller));
    EXPECT_FALSE(box.put(bytes("update"), "state-update", controller)) << "no stranger to give way";
    EXPECT_TRUE(box.put(bytes("newer set"), "set-state", controller));
    EXPECT_EQ(taken(box), "newer set");
}

TEST(StateMailbox, StrangersGoByStandingAndTheLastRankedGivesWayToABetterNewcomer) {
    std::unordered_map<Recipient, Standing> standings;
    StateMailbox box(3, 1, [&](const Recipient& sender) { return standings[sender]; });
    const Recipient a("10.0.0.1", 1), b("10.0.0.2", 1), c("10.0.0.3", 1), newcomer("10.0.0.4", 1);
    standings = {{a, Standing::owesALittle}, {b, Standing::cutShort}, {c, Standing::owesALittle}};
    for (const auto& [sender, text] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}})
        EXPECT_TRUE(box.put(bytes(text), "set-state", sender));
    standings[newcomer] = Standing::cutShort;
    EXPECT_FALSE(box.put(bytes("cut short"), "set-state", newcomer)) << "no stranger ranks after it";
    standings[newcomer] = Standing::owesNothing;
    EXPECT_TRUE(box.put(bytes("newcomer"), "set-state", newcomer)) << "it sent twice, too";
    std::vector<std::string> order;
    while (box.waiting() > 0)
        order.push_back(taken(box));
    EXPECT_EQ(order, (std::vector<std::string>{"newcomer", "a", "c"}));
}

// Strangers sending each datagram from fresh sources, once or twice, keep a full box of senders that
// owe nothing. A sender that sends more often goes before them and takes the place of the last ranked;
// turned away, it keeps its count; of senders that sent as often, the one that came first goes first.
TEST(StateMailbox, ASenderThatSendsMoreOftenGoesFirstAndKeepsItsCountWhenTurnedAway) {
    StateMailbox box(3, 1);
    const Recipient controller("10.0.0.1", 48184);
    for (int source = 1; source <= 3; ++source) {
        const Recipient twice("10.1.0." + std::to_string(source), 1);
        EXPECT_TRUE(box.put(bytes("twice"), "set-state", twice));
        EXPECT_TRUE(box.put(bytes("twice"), "set-state", twice));
    }
    EXPECT_FALSE(box.put(bytes("composition"), "set-state", controller));
    EXPECT_FALSE(box.put(bytes("composition"), "set-state", controller)) << "as often, but later";
    EXPECT_TRUE(box.put(bytes("composition"), "set-state", controller));
    for (int source = 1; source <= 100; ++source) {
        const Recipient twice("10.2.0." + std::to_string(source), 1);
        box.put(bytes("later"), "set-state", twice);
        box.put(bytes("later"), "set-state", twice);
    }
    EXPECT_EQ(taken(box), "composition");
    EXPECT_EQ(taken(box), "twice");
    EXPECT_EQ(taken(box), "twice") << "the fresh sources that came later ranked after those waiting";
}

// The bound, as a property over seeded mixes of strangers: fresh sources sending once or twice, or 20
// or 60 copies, fixed addresses repeating every round (some owing nothing yet, some owing a little or
// cut short), and a controller that starts late and repeats its state every round, while the decoder
// takes a few letters a round. Before the controller is taken, each stranger taken owes nothing and is
// taken once; past the controller's third send no fresh source is that first sent after it, whatever
// its copies; so it waits at most for the decodes of three rounds, one of each fixed address that owed
// nothing, and one of each fresh source sending copies that came before it and waits in the box.
TEST(StateMailbox, ANewcomerThatOwesNothingWaitsForEachStrangerRankedBeforeItOnceAndForNoneThatOwesMore) {
    constexpr std::uint32_t firstFresh = 0x0b000000;
    for (const std::uint32_t seed : testSeeds(1, 30)) {
        std::mt19937 random(seed);
        auto between = [&](int least, int most) {
            return std::uniform_int_distribution(least, most)(random);
        };
        std::unordered_map<Recipient, Standing> standings;
        StateMailbox box(64, 4, [&](const Recipient& sender) {
            auto found = standings.find(sender);
            return found == standings.end() ? Standing::owesNothing : found->second;
        });
        std::vector<Recipient> repeaters;
        int owingNothing = 0;
        for (int index = between(0, 200); index > 0; --index) {
            repeaters.emplace_back(0x0a000000 + std::uint32_t(index), 1);
            standings[repeaters.back()] = Standing(between(0, 2));
            owingNothing += standings[repeaters.back()] == Standing::owesNothing;
        }
        const Recipient controller(0x0c000001, 48184);
        const int start = between(0, 5), takesPerRound = between(1, 12), freshPerRound = between(0, 300);
        std::uint32_t fresh = firstFresh, freshAfterController = 0;
        std::set<std::uint32_t> takenBefore;
        int sends = 0, takes = 0, copiers = 0, copiersBeforeController = 0;
        bool taken = false;
        for (int round = 0; round < 400 && !taken; ++round) {
            for (int source = freshPerRound; source > 0; --source) {
                const Recipient forged(fresh++, 1);
                const int copies = between(0, 9) > 0 ? between(1, 2) : between(0, 1) ? 20 : 60;
                copiers += copies > 2;
                for (int again = copies; again > 0; --again)
                    box.put(bytes("fresh"), "set-state", forged);
            }
            for (const auto& repeater : repeaters)
                box.put(bytes("repeat"), "set-state", repeater);
            if (round >= start) {
                if (sends == 0) {
                    freshAfterController = fresh;
                    copiersBeforeController = copiers;
                }
                box.put(bytes("controller"), "set-state", controller);
                ++sends;
            }
            for (int take = 0; take < takesPerRound && box.waiting() > 0 && !taken; ++take) {
                auto letter = box.take();
                taken = letter->sender == controller;
                if (taken || sends == 0)
                    continue;
                ++takes;
                const std::uint32_t address = letter->sender.address();
                EXPECT_EQ(standings[letter->sender], Standing::owesNothing) << "seed " << seed;
                EXPECT_TRUE(takenBefore.insert(address).second) << "seed " << seed << ": taken twice";
                EXPECT_FALSE(sends >= 3 && address >= freshAfterController) << "seed " << seed;
                standings[letter->sender] = Standing::owesALittle;
            }
        }
        EXPECT_TRUE(taken) << "seed " << seed;
        EXPECT_LE(takes, 3 * takesPerRound + owingNothing + std::min(copiersBeforeController, 64))
            << "seed " << seed;
    }
}

// The same bound in decoding work, with standings and allowances as the gateway keeps them, early in
// an attack while strangers have not spent what they may owe together: fixed addresses and fresh
// sources send states that cost all they are allowed. Each stranger decoded before the late
// controller costs at most its own small share, but for the one claimant that may hold the turn.
TEST(StateMailbox, WhatANewcomerWaitsForCostsAtMostASmallShareForEachStrangerRankedBeforeIt) {
    constexpr std::size_t mebibyte = std::size_t(1) << 20, share = mebibyte, turn = 64 * mebibyte;
    const auto now = std::chrono::seconds(1);
    for (const std::uint32_t seed : testSeeds(1, 30)) {
        std::mt19937 random(seed);
        auto between = [&](int least, int most) {
            return std::uniform_int_distribution(least, most)(random);
        };
        StrangersWork strangers(400 * mebibyte, share, turn);
        StateMailbox box(
            64, 4, [&](const Recipient& sender) { return strangers.standing(sender.ipv4String(), now); });
        std::vector<Recipient> repeaters;
        for (int index = between(1, 200); index > 0; --index)
            repeaters.emplace_back(0x0a000000 + std::uint32_t(index), 1);
        const Recipient controller(0x0c000001, 48184);
        const int start = between(0, 5), takesPerRound = between(1, 12), freshPerRound = between(0, 100);
        std::uint32_t fresh = 0x0b000000;
        std::set<std::string> waitedFor;
        std::size_t waitedWork = 0;
        bool sent = false, taken = false;
        for (int round = 0; round < 400 && !taken; ++round) {
            for (int source = freshPerRound; source > 0; --source)
                box.put(bytes("fresh"), "set-state", Recipient(fresh++, 1));
            for (const auto& repeater : repeaters)
                box.put(bytes("costly"), "set-state", repeater);
            if (round >= start) {
                box.put(bytes("controller"), "set-state", controller);
                sent = true;
            }
            for (int take = 0; take < takesPerRound && box.waiting() > 0 && !taken; ++take) {
                auto letter = box.take();
                taken = letter->sender == controller;
                if (taken)
                    continue;
                const std::string address = letter->sender.ipv4String();
                const auto hold = strangers.allowance(address, turn, now);
                strangers.charge(address, hold.allowed, hold, now);
                if (sent && hold.allowed > 0) {
                    waitedFor.insert(address);
                    waitedWork += hold.allowed;
                }
            }
        }
        EXPECT_TRUE(taken) << "seed " << seed;
        EXPECT_LE(waitedWork, waitedFor.size() * share + turn) << "seed " << seed;
    }
}

TEST(StateMailbox, ASenderThatSendsAgainWhileItWaitsGoesBeforeStrangersAsCheapOnceUntilDecoded) {
    StateMailbox box(8, 4);
    const Recipient controller("10.0.0.1", 48184);
    EXPECT_TRUE(box.put(bytes("fresh"), "set-state", Recipient("10.1.0.1", 1)));
    EXPECT_TRUE(box.put(bytes("composition"), "set-state", controller));
    EXPECT_TRUE(box.put(bytes("fresh"), "set-state", Recipient("10.1.0.2", 1)));
    EXPECT_TRUE(box.put(bytes("again"), "set-state", controller));
    std::vector<std::string> order;
    while (box.waiting() > 0)
        order.push_back(taken(box));
    EXPECT_EQ(order, (std::vector<std::string>{"composition", "fresh", "fresh", "again"}));
}

TEST(StateMailbox, SendersTurnedAwayAreRememberedBoundedly) {
    StateMailbox box(1, 1);
    const Recipient controller("10.0.0.1", 48184);
    EXPECT_TRUE(box.put(bytes("fresh"), "set-state", Recipient("10.1.0.1", 1)));
    for (std::uint32_t source = 0; source < 1'000'000; ++source)
        box.put(bytes("fresh"), "set-state", Recipient(0x0b000000 + source, 1));
    EXPECT_LE(box.rememberedTurnedAway(), StateMailbox::turnedAwayRemembered);
    EXPECT_FALSE(box.put(bytes("composition"), "set-state", controller));
    EXPECT_TRUE(box.put(bytes("composition"), "set-state", controller));
}

// A memory of turned-away senders filled in advance: every place taken by sources that each sent
// many times while the box was full, some seconds before the controller comes. Then, a round every
// half second, fresh sources fill the box, sending once or twice, the controller starts repeating its
// state, and the stored sources come back, sending each round as it does. The controller is never the
// one forgotten, and what was stored up is gone: it is taken by its third send, as amid fresh sources
// alone.
TEST(StateMailbox, AMemoryFilledInAdvanceNeitherForgetsTheControllerNorPutsAnyoneBeforeIt) {
    constexpr std::uint32_t firstStored = 0x0a000000, firstFresh = 0x0b000000;
    FakeClock clock;
    setHostClock(&clock);
    for (const std::uint32_t seed : testSeeds(1, 5)) {
        std::mt19937 random(seed);
        auto between = [&](int least, int most) {
            return std::uniform_int_distribution(least, most)(random);
        };
        StateMailbox box(64, 4);
        std::uint32_t fresh = firstFresh;
        for (int waiting = 0; waiting < 64; ++waiting) {
            const Recipient repeater(fresh++, 1);
            for (int again = 0; again < 61; ++again)
                box.put(bytes("repeat"), "set-state", repeater);
        }
        const auto stored = std::uint32_t(StateMailbox::turnedAwayRemembered);
        for (std::uint32_t index = 0; index < stored; ++index)
            for (int again = between(2, 60); again > 0; --again)
                box.put(bytes("stored"), "set-state", Recipient(firstStored + index, 1));
        ASSERT_EQ(box.rememberedTurnedAway(), StateMailbox::turnedAwayRemembered);
        while (box.waiting() > 0)
            box.take();
        clock.advance(Seconds(between(5, 30)));
        const Recipient controller(0x0c000001, 48184);
        const int takesPerRound = between(1, 12), freshPerRound = between(64, 2000),
                  returning = between(100, 1000);
        int sends = 0;
        bool taken = false;
        for (; sends < 100 && !taken; clock.advance(Seconds(0.5))) {
            box.put(bytes("controller"), "set-state", controller);
            ++sends;
            for (std::uint32_t index = 0; index < std::uint32_t(returning); ++index)
                box.put(bytes("stored"), "set-state", Recipient(firstStored + index, 1));
            for (int source = freshPerRound; source > 0; --source) {
                const Recipient forged(fresh++, 1);
                for (int again = between(1, 2); again > 0; --again)
                    box.put(bytes("fresh"), "set-state", forged);
            }
            for (int take = 0; take < takesPerRound && box.waiting() > 0 && !taken; ++take)
                taken = box.take()->sender == controller;
        }
        EXPECT_TRUE(taken) << "seed " << seed;
        EXPECT_LE(sends, 3) << "seed " << seed << ", " << takesPerRound << " taken a round";
        EXPECT_LE(box.rememberedTurnedAway(), StateMailbox::turnedAwayRemembered) << "seed " << seed;
    }
    setHostClock(nullptr);
}

TEST(StateMailbox, ClosingEndsAWaitingTakeAndRefusesMore) {
    StateMailbox box(4, 1);
    std::string result;
    std::thread waiter([&] { result = taken(box); });
    box.close();
    waiter.join();
    EXPECT_EQ(result, "none");
    EXPECT_FALSE(box.put(bytes("late"), "set-state", Recipient("10.0.0.1", 1)));
}

} // namespace
} // namespace tandrel
