// The slowest average a transfer may come at: a host that trickles faster than the slowest progress
// allowed is given up once it has run its patience, or once it has trickled that long after a fast
// start, with the reason, whether the transfer blocks its thread or runs on a driver's; a body that comes
// steadily faster than that average comes whole however long it takes.
#include "media/HTTPFetch.h"
#include "support/Eventually.h"
#include "support/TricklingHost.h"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <memory>
#include <sstream>

namespace tandrel {
namespace {

TEST(HTTPFetchDeadline, ATricklingTransferIsGivenUpAtItsDeadlineOnEitherPath) {
    const HTTPFetchLimits limits{.slowestAverage = HTTPFetchLimits::SlowestAverage{0.3, 64 * 1024}};
    struct Case {
        const char* name;
        std::size_t burst;
        const char* reason;
    };
    // 12.5 KiB a second of a body that says it is 50 MiB, from its start; and after 16 MiB at
    // once, which would hold the average above the slowest for minutes.
    for (const Case& c :
         {Case{"from the start", 0, "Slower than 64 KiB/s after 0.3 s"},
          Case{"after a fast start", std::size_t(16) << 20, "Slower than 64 KiB/s over the last 0.3 s"}}) {
        SCOPED_TRACE(c.name);
        testing::TricklingHost host(std::chrono::milliseconds(10), std::numeric_limits<int>::max(), {},
                                    std::size_t(50) << 20, 128, c.burst);
        const auto cancelled = std::make_shared<std::atomic<bool>>(false);

        // Each path is cancelled when it goes on past the usual bound, so that a fault fails the test.
        auto endedInTime = [&](std::future<std::optional<MediaLoadError>> ended) {
            const bool inTime = ended.wait_for(eventuallyBound()) == std::future_status::ready;
            cancelled->store(true);
            auto error = ended.get();
            EXPECT_TRUE(inTime) << "not given up";
            return error;
        };

        std::ostringstream out;
        const auto blocking = endedInTime(std::async(
            std::launch::async, [&] { return fetchHTTP(host.url("blocking"), out, limits, *cancelled); }));
        ASSERT_TRUE(blocking);
        EXPECT_EQ(blocking->failureReason(), c.reason);
        EXPECT_GT(out.str().size(), c.burst) << "it did progress";

        cancelled->store(false);
        std::promise<std::optional<MediaLoadError>> ended;
        HTTPFetchDriver driver;
        driver.fetch(host.url("driven"), limits, cancelled,
                     [&](std::optional<MediaLoadError> error, std::shared_ptr<const std::string> body) {
                         EXPECT_FALSE(body);
                         ended.set_value(std::move(error));
                     });
        const auto driven = endedInTime(ended.get_future());
        ASSERT_TRUE(driven);
        EXPECT_EQ(driven->failureReason(), c.reason);
        EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; }));
    }
}

TEST(HTTPFetchDeadline, ABodyComingSteadilyComesWholeHoweverLongItTakes) {
    // 400 KiB a second of a body of 600 KiB: three times the patience, above the slowest rate.
    constexpr int length = 600 << 10;
    testing::TricklingHost host(std::chrono::milliseconds(10), length, {}, length, 4 << 10);
    const HTTPFetchLimits limits{.slowestAverage = HTTPFetchLimits::SlowestAverage{0.5, 64 * 1024}};
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);

    std::ostringstream out;
    EXPECT_EQ(fetchHTTP(host.url("blocking"), out, limits, *cancelled), std::nullopt);
    EXPECT_EQ(out.str().size(), std::size_t(length));

    std::promise<std::size_t> ended;
    HTTPFetchDriver driver;
    driver.fetch(host.url("driven"), limits, cancelled,
                 [&](std::optional<MediaLoadError> error, std::shared_ptr<const std::string> body) {
                     EXPECT_EQ(error, std::nullopt);
                     ended.set_value(body ? body->size() : 0);
                 });
    auto size = ended.get_future();
    ASSERT_EQ(size.wait_for(eventuallyBound()), std::future_status::ready);
    EXPECT_EQ(size.get(), std::size_t(length));
}

} // namespace
} // namespace tandrel
