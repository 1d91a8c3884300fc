// A deadline on a whole transfer: a host that trickles faster than the slowest progress allowed is
// given up at it, with the reason, whether the transfer blocks its thread or runs on a driver's.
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
    // 6 KiB a second at most of a body that says it is 50 MiB.
    testing::TricklingHost host(std::chrono::milliseconds(10), std::numeric_limits<int>::max(), {},
                                std::size_t(50) << 20, 128);
    const HTTPFetchLimits limits{.deadline = 0.3};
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
    EXPECT_EQ(blocking->failureReason(), "Not whole within 0.3 s");
    EXPECT_GT(out.str().size(), 0u) << "it did progress";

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
    EXPECT_EQ(driven->failureReason(), "Not whole within 0.3 s");
    EXPECT_TRUE(eventually([&] { return host.openTransfers() == 0; }));
}

} // namespace
} // namespace tandrel
