// The receive queue when full: the sender holding the most gives way, a known peer before any
// stranger, with its oldest message; arrival order is kept, and the byte bound holds as well as
// the count.
#include "gateway/ReceiveQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

ReceivedMessage from(std::uint16_t port, std::size_t bytes = 1) {
    return {GTandrelMessage{GTandrelMessage::Scan{}, bytes}, Recipient("10.0.0.1", port)};
}

// The senders' ports of what is queued, in order.
std::vector<int> ports(ReceiveQueue& queue) {
    // takeAll empties the queue, so each queue can be checked this way only once.
    std::vector<int> order;
    for (const auto& message : queue.takeAll())
        order.push_back(message.sender.port());
    return order;
}

// A sender is a stranger unless marked known, and each message weighs one byte unless given a
// size.
struct Push {
    std::uint16_t port;
    bool known = false;
    std::size_t bytes = 1;
};

TEST(ReceiveQueueTest, AFullQueueMakesRoomAtTheExpenseOfWhoHoldsTheMost) {
    struct Case {
        const char* name;
        std::size_t messages, bytes;
        std::vector<Push> pushes;
        std::vector<int> kept;
    };
    // Trace of the first case with room for four: [1,1,1,1]; the fifth 1 replaces its own oldest;
    // 2 drops a 1 giving [1,1,1,2]; 1 still holds most, giving [1,1,2,1]; 2 gives [1,2,1,2]; at
    // two each the last 2 gives way, giving [1,1,2,2].
    const std::vector<Case> cases{
        {"one sender floods: others take the flood's newest places until they hold as much",
         4,
         100,
         {{1}, {1}, {1}, {1}, {1}, {2}, {1}, {2}, {2}},
         {1, 1, 2, 2}},
        {"equal shares: a sender asking for more gives way", 4, 100, {{1}, {2}, {1}, {2}, {2}}, {1, 1, 2, 2}},
        {"strangers of one message each: a known peer takes their places",
         2,
         100,
         {{1}, {2}, {9, true}, {9, true}},
         {9, 9}},
        {"strangers never push out a known peer", 2, 100, {{9, true}, {9, true}, {1}}, {9, 9}},
        {"the byte bound: a large message pushes out as many of the flood as it needs",
         10,
         10,
         {{1, false, 3}, {1, false, 3}, {1, false, 3}, {2, false, 5}},
         {1, 2}},
        {"a message larger than the bound pushes out nothing", 10, 10, {{1, false, 3}, {2, true, 11}}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first bound counts messages, the second sums decodedSize.
        ReceiveQueue queue(c.messages, c.bytes);
        for (const Push& push : c.pushes)
            queue.push(from(push.port, push.bytes), push.known);
        EXPECT_EQ(ports(queue), c.kept);
    }
}

// A controller's states build on those it sent before: whoever gives way keeps its newest.
TEST(ReceiveQueueTest, ASenderThatGivesWayKeepsItsNewestMessages) {
    // The decoded size tells the messages apart.
    const auto sizes = [](ReceiveQueue& queue) {
        std::vector<std::size_t> kept;
        for (const auto& message : queue.takeAll())
            kept.push_back(message.message.decodedSize);
        return kept;
    };
    ReceiveQueue alone(3, 100);
    for (std::size_t state = 1; state <= 10; ++state)
        alone.push(from(1, state), true);
    // With room for three, each push past the third drops this sender's oldest, leaving 8, 9 and
    // 10.
    EXPECT_EQ(sizes(alone), (std::vector<std::size_t>{8, 9, 10})) << "a sender flooding only itself";

    ReceiveQueue shared(4, 100);
    for (std::size_t state = 1; state <= 6; ++state)
        shared.push(from(1, state), true);
    shared.push(from(2, 11), true);
    shared.push(from(2, 12), true);
    shared.push(from(2, 13), true);
    // 3 to 6 remain from sender 1; 11 and 12 each drop sender 1's oldest; at two each, 13 drops
    // its own sender's 11.
    EXPECT_EQ(sizes(shared), (std::vector<std::size_t>{5, 6, 12, 13}))
        << "senders making room for each other";

    ReceiveQueue stranger(2, 100);
    stranger.push(from(9, 1), true);
    stranger.push(from(9, 2), true);
    // Without the second argument the sender counts as a stranger.
    EXPECT_FALSE(stranger.push(from(1, 3)).queued) << "a stranger holding nothing still pushes out no peer";
    EXPECT_EQ(sizes(stranger), (std::vector<std::size_t>{1, 2}));
}

TEST(ReceiveQueueTest, TellsWhoseMessageWasDroppedAndWhenTheQueueWasEmpty) {
    ReceiveQueue queue(2, 100);
    // first is true only for a push onto an empty queue.
    EXPECT_TRUE(queue.push(from(1)).first);
    EXPECT_FALSE(queue.push(from(1)).first);
    auto flood = queue.push(from(1));
    EXPECT_TRUE(flood.queued) << "in the place of its own oldest";
    EXPECT_EQ(flood.droppedFrom, Recipient("10.0.0.1", 1));
    auto other = queue.push(from(2));
    EXPECT_TRUE(other.queued);
    // Sender 1 held both places, so the newcomer's room came from it.
    EXPECT_EQ(other.droppedFrom, Recipient("10.0.0.1", 1)) << "the flood's place was taken";
    EXPECT_EQ(queue.droppedCount(), 2u);
    EXPECT_EQ(ports(queue), (std::vector<int>{1, 2}));
    // takeAll also resets the count of drops.
    EXPECT_EQ(queue.droppedCount(), 0u);
    // After takeAll the queue is empty again, so first turns true once more.
    EXPECT_TRUE(queue.push(from(1)).first) << "the shares start over with the next batch";
}

} // namespace
} // namespace tandrel
