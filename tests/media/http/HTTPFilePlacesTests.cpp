// The file places' queue: a place given back goes to the first waiter it may go to, never to one that
// asks after it, and an address holds no more than its share.
#include "media/http/HTTPFilePlaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// Waiters that keep each place granted, and note who had it, in order.
struct Waiting {
    HTTPFilePlaces& places;
    std::vector<std::string> served;
    std::vector<HTTPFilePlaces::Place> held;
    std::vector<HTTPFilePlaces::Ticket> tickets;

    void queue(const std::string& name, const std::string& address) {
        tickets.push_back(places.queue(address, [this, name](HTTPFilePlaces::Place place) {
            served.push_back(name);
            held.push_back(std::move(place));
        }));
    }
};

TEST(HTTPFilePlaces, APlaceGivenBackGoesToTheFirstWaiterItMayGoToAndNoneJumpsTheQueue) {
    HTTPFilePlaces places(4); // a share of 2 an address
    auto a1 = places.take("a");
    auto a2 = places.take("a");
    EXPECT_FALSE(places.take("a")) << "an address took past its share";
    auto b1 = places.take("b");
    auto b2 = places.take("b");
    EXPECT_FALSE(places.take("c")) << "a place taken past the bound";

    Waiting waiting{places};
    waiting.queue("a3", "a"); // at its share: waits for one of its own
    EXPECT_TRUE(places.wanted()("a"));
    EXPECT_FALSE(places.wanted()("b")) << "b's place would be cut for a waiter that cannot take it";
    waiting.queue("c1", "c");
    waiting.queue("c2", "c");
    EXPECT_TRUE(places.wanted()("b"));

    b1.reset(); // a's waiter may not have b's place; c1 may
    EXPECT_EQ(waiting.served, (std::vector<std::string>{"c1"}));
    EXPECT_FALSE(places.take("d")) << "a newcomer took a place before those waiting for one";

    a1.reset(); // a's own place goes to a's waiter, first in line
    EXPECT_EQ(waiting.served, (std::vector<std::string>{"c1", "a3"}));

    waiting.tickets[2].reset(); // c2 gave up waiting: nobody wants a place
    EXPECT_FALSE(places.wanted()("a"));
    b2.reset();
    EXPECT_EQ(waiting.served.size(), 2u) << "a withdrawn waiter was served";
    const auto d1 = places.take("d");
    EXPECT_TRUE(d1);
    EXPECT_EQ(places.held(), 4u);
}

TEST(HTTPFilePlaces, APlaceAWaiterNoLongerTakesGoesOnToTheNext) {
    HTTPFilePlaces places(1);
    auto held = places.take("a");
    std::vector<std::string> served;
    HTTPFilePlaces::Place kept;
    // The first has gone by the time its place comes, and drops it.
    auto gone = places.queue("b", [&](HTTPFilePlaces::Place) { served.push_back("gone"); });
    auto next = places.queue("c", [&](HTTPFilePlaces::Place place) {
        served.push_back("next");
        kept = std::move(place);
    });
    held.reset();
    EXPECT_EQ(served, (std::vector<std::string>{"gone", "next"}));
    EXPECT_TRUE(kept);
    EXPECT_EQ(places.held(), 1u);
}

} // namespace
} // namespace tandrel
