// States waiting to be decoded: each sender's newest of each command waits in the place its first
// took, the followed controller goes first and keeps a place when strangers fill the box, and
// closing ends the waits.
#include "gateway/StateMailbox.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

TEST(StateMailbox, EachSendersNewestOfEachCommandWaitsInThePlaceOfItsFirst) {
    StateMailbox box(8);
    const Recipient a("10.0.0.1", 48184), b("10.0.0.2", 48184);
    EXPECT_TRUE(box.put(bytes("a1"), "set-state", a));
    EXPECT_TRUE(box.put(bytes("b1"), "set-state", b));
    EXPECT_TRUE(box.put(bytes("a2"), "set-state", a));
    EXPECT_TRUE(box.put(bytes("a3"), "state-update", a));
    EXPECT_EQ(box.waiting(), 3u);
    EXPECT_EQ(taken(box), "a2");
    EXPECT_EQ(taken(box), "b1");
    EXPECT_EQ(taken(box), "a3");
    EXPECT_EQ(box.waiting(), 0u);
}

TEST(StateMailbox, TheFollowedSenderGoesFirstAndKeepsAPlaceInAFullBox) {
    StateMailbox box(2);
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

TEST(StateMailbox, ClosingEndsAWaitingTakeAndRefusesMore) {
    StateMailbox box(4);
    std::string result;
    std::thread waiter([&] { result = taken(box); });
    box.close();
    waiter.join();
    EXPECT_EQ(result, "none");
    EXPECT_FALSE(box.put(bytes("late"), "set-state", Recipient("10.0.0.1", 1)));
}

} // namespace
} // namespace tandrel
