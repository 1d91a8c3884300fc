// The engine's deadline timer looks when a deadline it was told of comes, plans the next look as the
// look answers, and holds its loop to nothing once no deadline is left: a loop run without other
// work returns then. A deadline later than the look planned asks for nothing; an earlier one brings
// the look forward. Looks come a tenth of a second apart at least, so that deadlines close together
// are taken in one.
#include "media/http/HTTPDeadlineTimer.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = HTTPDeadlineTimer::Clock;

TEST(HTTPDeadlineTimer, LooksWhenTheEarliestDeadlineComesAndRestsWithoutOne) {
    boost::asio::io_context loop;
    const auto start = Clock::now();
    std::vector<Clock::time_point> looks;
    // What each look answers, in turn.
    std::deque<std::optional<Clock::time_point>> plans{start + 1h, start + 30ms, std::nullopt};
    // Each round of the loop runs what is ready, and stops when nothing is.
    const auto ready = [&] {
        loop.restart();
        return loop.poll();
    };
    HTTPDeadlineTimer timer(loop, [&](Clock::time_point now) {
        looks.push_back(now);
        auto plan = plans.front();
        plans.pop_front();
        return plan;
    });
    EXPECT_EQ(ready(), 0u) << "no look without a deadline";

    timer.due(start + 2h);
    ready();
    ASSERT_EQ(looks.size(), 1u) << "a deadline told to a resting timer brings a look";
    timer.due(start + 2h);
    EXPECT_EQ(ready(), 0u) << "one after the planned look asks for none";
    timer.due(start + 30ms);
    ready();
    ASSERT_EQ(looks.size(), 2u) << "an earlier one brings the look forward";

    loop.restart();
    loop.run(); // until the timer rests
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_GE(looks.back(), start + 30ms);
    EXPECT_GE(looks[2] - looks[1], 100ms);
    EXPECT_TRUE(plans.empty());
}

} // namespace
} // namespace tandrel
