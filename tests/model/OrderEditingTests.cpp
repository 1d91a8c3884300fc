// The edits of the order lists: insertions, removals and moves at any position keep the order the
// edits asked for and every element findable, so that later lookups and removals find them.

#include "model/OrderEditing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tandrel {
namespace {

// Fails unless `order` lists exactly `expected`, and a lookup of each element finds it in its place.
void expectOrder(const OrderedSet<std::string>& order, const std::vector<std::string>& expected) {
    ASSERT_EQ(std::vector<std::string>(order.begin(), order.end()), expected);
    for (std::size_t index = 0; index < expected.size(); ++index) {
        auto found = order.find(expected[index]);
        ASSERT_NE(found, order.end()) << expected[index] << " is listed but not found";
        EXPECT_EQ(std::size_t(found - order.begin()), index) << expected[index];
    }
}

TEST(OrderEditingTest, InsertionsAnywhereKeepEveryElementFindable) {
    // Enough elements that the shifted ones share probe runs with the inserted one.
    for (const auto& [name, place] : std::vector<std::pair<const char*, std::size_t (*)(std::size_t)>>{
             {"front", [](std::size_t) -> std::size_t { return 0; }},
             {"second", [](std::size_t size) -> std::size_t { return std::min<std::size_t>(size, 1); }},
             {"middle", [](std::size_t size) { return size / 2; }},
             {"end", [](std::size_t size) { return size; }}}) {
        SCOPED_TRACE(name);
        OrderedSet<std::string> order;
        std::vector<std::string> expected;
        for (int count = 0; count < 200; ++count) {
            const std::size_t position = place(expected.size());
            const std::string element = "E" + std::to_string(count);
            order::insertAt(order, position, element);
            expected.insert(expected.begin() + std::ptrdiff_t(position), element);
            ASSERT_NO_FATAL_FAILURE(expectOrder(order, expected));
        }
        order::insertAt(order, 3, std::string("E7")); // already listed: nothing changes
        ASSERT_NO_FATAL_FAILURE(expectOrder(order, expected));
        while (!expected.empty()) {
            const std::size_t position = expected.size() / 3;
            EXPECT_EQ(order::removeAt(order, position), expected[position]);
            expected.erase(expected.begin() + std::ptrdiff_t(position));
            ASSERT_NO_FATAL_FAILURE(expectOrder(order, expected));
        }
    }
}

TEST(OrderEditingTest, MovesKeepEveryElementFindable) {
    OrderedSet<std::string> order;
    std::vector<std::string> expected;
    for (int count = 0; count < 100; ++count) {
        expected.push_back("M" + std::to_string(count));
        order.insert(expected.back());
    }
    for (std::size_t step = 0; step < 100; ++step) {
        const std::size_t from = (step * 37) % expected.size();
        const std::size_t to = (step * 11) % (expected.size() - 1);
        order::move(order, from, to);
        std::string moved = expected[from];
        expected.erase(expected.begin() + std::ptrdiff_t(from));
        expected.insert(expected.begin() + std::ptrdiff_t(to), moved);
        ASSERT_NO_FATAL_FAILURE(expectOrder(order, expected)) << "step " << step;
    }
}

} // namespace
} // namespace tandrel
