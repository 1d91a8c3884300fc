// States waiting to be decoded: each sender's few newest of each command wait, the senders taking
// turns, the followed controller goes first and keeps a place when strangers fill the box, the
// cheapest stranger goes next and a cheaper newcomer takes the costliest one's place, a sender turned
// away that sends again goes before strangers as cheap that never came back, and closing ends the
// waits.
#include "gateway/StateMailbox.h"

#include <gtest/gtest.h>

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

TEST(StateMailbox, TheCheapestStrangerGoesFirstAndTheCostliestGivesWayToACheaperNewcomer) {
    std::unordered_map<Recipient, double> costs;
    StateMailbox box(3, 1, [&](const Recipient& sender) { return costs[sender]; });
    const Recipient a("10.0.0.1", 1), b("10.0.0.2", 1), c("10.0.0.3", 1), newcomer("10.0.0.4", 1);
    costs = {{a, 5}, {b, 9}, {c, 5}, {newcomer, 9}};
    for (const auto& [sender, text] : {std::pair{a, "a"}, {b, "b"}, {c, "c"}})
        EXPECT_TRUE(box.put(bytes(text), "set-state", sender));
    EXPECT_FALSE(box.put(bytes("as costly"), "set-state", newcomer)) << "no costlier stranger to give way";
    costs[newcomer] = 0;
    EXPECT_TRUE(box.put(bytes("newcomer"), "set-state", newcomer));
    std::vector<std::string> order;
    while (box.waiting() > 0)
        order.push_back(taken(box));
    EXPECT_EQ(order, (std::vector<std::string>{"newcomer", "a", "c"}));
}

// Strangers sending each datagram from a fresh source keep a full box of senders that have cost
// nothing yet. A sender turned away that sends again goes before them and takes one's place; of
// senders that came back, the one turned away first goes first and keeps its place; one that has cost
// more than they have gains nothing by coming back.
TEST(StateMailbox, ASenderTurnedAwayThatSendsAgainGoesBeforeStrangersThatNeverCameBack) {
    std::unordered_map<Recipient, double> costs;
    StateMailbox box(3, 1, [&](const Recipient& sender) { return costs[sender]; });
    const Recipient controller("10.0.0.1", 48184), costly("10.0.0.2", 1);
    costs[costly] = 5;
    for (int source = 1; source <= 3; ++source)
        EXPECT_TRUE(box.put(bytes("fresh"), "set-state", Recipient("10.1.0." + std::to_string(source), 1)));
    EXPECT_FALSE(box.put(bytes("composition"), "set-state", controller));
    EXPECT_FALSE(box.put(bytes("costly"), "set-state", costly));
    EXPECT_FALSE(box.put(bytes("fresh"), "set-state", Recipient("10.1.0.4", 1)));
    EXPECT_TRUE(box.put(bytes("composition"), "set-state", controller));
    EXPECT_FALSE(box.put(bytes("costly"), "set-state", costly)) << "it has cost more than they have";
    // Strangers repeating from a few addresses come back too, but after the controller.
    for (int source = 1; source <= 4; ++source) {
        const Recipient repeater("10.2.0." + std::to_string(source), 1);
        box.put(bytes("repeater"), "set-state", repeater);
        box.put(bytes("repeater"), "set-state", repeater);
    }
    EXPECT_EQ(box.waiting(), 3u);
    EXPECT_EQ(taken(box), "composition");
    EXPECT_EQ(taken(box), "repeater");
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
