// The budget of bytes that bodies fetched into memory hold: never more than its capacity however the
// claims come, and never stuck, so that bodies each part-way through all come to their end, the one
// nearest its end first; and the driver through it: bodies wait for room while others are held, a
// thousand trickling transfers leave room for a still that comes at once, and a body longer than the
// whole budget is refused before its first byte.
#include "media/HTTPFetch.h"
#include "media/HTTPFetchBudget.h"
#include "support/Eventually.h"
#include "support/Seeds.h"
#include "support/TricklingHost.h"
#include "support/WhileProgressing.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace tandrel {
namespace {

constexpr std::size_t kib = 1024;

// Transfers that each declare a length (or none) and take their bytes in parts of any size, in any
// interleaving, their bodies held a while after they end: the budget holds no more than its
// capacity, and whenever no transfer can take its next part, one that is held gives its bytes back.
TEST(HTTPFetchBudget, HoldsNoMoreThanItsCapacityAndAlwaysLetsOneTransferFinish) {
    for (const std::uint32_t seed : testSeeds(1, 40)) {
        std::mt19937 random(seed);
        auto budget = std::make_shared<HTTPFetchBudget>(256 * kib);
        struct Transfer {
            std::unique_ptr<HTTPFetchBudget::Claim> claim;
            std::size_t length; // what the body really is
            bool done = false;
        };
        std::vector<Transfer> transfers;
        std::vector<std::unique_ptr<HTTPFetchBudget::Claim>> heldBodies;
        std::size_t ended = 0;
        const std::size_t count = 2 + random() % 30;
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t length = 1 + random() % (256 * kib);
            // A third declare no length: they may take as much as the whole budget.
            const std::size_t most = random() % 3 == 0 ? 256 * kib : length;
            transfers.push_back({budget->claim(most), length});
            ASSERT_TRUE(transfers.back().claim);
        }
        for (int step = 0; ended < count; ++step) {
            ASSERT_LT(step, 1'000'000) << "seed " << seed;
            bool moved = false;
            for (Transfer& transfer : transfers) {
                if (transfer.done || random() % 2)
                    continue;
                const std::size_t left = transfer.length - transfer.claim->taken();
                const std::size_t part = std::min<std::size_t>(left, 1 + random() % (40 * kib));
                if (!transfer.claim->take(part))
                    continue;
                moved = true;
                EXPECT_LE(budget->reserved(), budget->capacity()) << "seed " << seed;
                if (transfer.claim->taken() == transfer.length) {
                    transfer.claim->settle();
                    heldBodies.push_back(std::move(transfer.claim));
                    transfer.done = true;
                    ++ended;
                }
            }
            // Readers let bodies go now and then, and always when nothing else moves.
            if (!heldBodies.empty() && (!moved || random() % 4 == 0)) {
                heldBodies.erase(heldBodies.begin() + std::ptrdiff_t(random() % heldBodies.size()));
            } else if (!moved) {
                // Every transfer may have passed its turn by chance: one that can take must exist.
                const bool someCan = std::any_of(transfers.begin(), transfers.end(), [](Transfer& transfer) {
                    return !transfer.done && transfer.claim->take(1);
                });
                ASSERT_TRUE(someCan) << "seed " << seed << ": every transfer waits on the others";
                for (Transfer& transfer : transfers)
                    if (!transfer.done && transfer.claim->taken() == transfer.length) {
                        transfer.claim->settle();
                        heldBodies.push_back(std::move(transfer.claim));
                        transfer.done = true;
                        ++ended;
                    }
            }
        }
        heldBodies.clear();
        EXPECT_EQ(budget->reserved(), 0u) << "seed " << seed;
    }
}

TEST(HTTPFetchBudget, RefusesAClaimLargerThanItself) {
    auto budget = std::make_shared<HTTPFetchBudget>(64 * kib);
    EXPECT_FALSE(budget->claim(64 * kib + 1));
    auto whole = budget->claim(64 * kib);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->take(64 * kib + 1)) << "past its claim";
    EXPECT_TRUE(whole->take(64 * kib));
}

// What a driver's fetches hand over, kept until the test lets them go.
struct Arrivals {
    std::mutex mutex;
    std::vector<std::shared_ptr<const std::string>> held;
    std::vector<std::string> errors;
    std::size_t bodies = 0;
    std::size_t mostHeld = 0;

    HTTPFetchDriver::Completion completion() {
        return [this](std::optional<MediaLoadError> error, std::shared_ptr<const std::string> body) {
            std::lock_guard lock(mutex);
            if (error) {
                errors.push_back(error->failureReason().value_or(error->errorDescription()));
                return;
            }
            ++bodies;
            held.push_back(std::move(body));
            mostHeld = std::max(mostHeld, held.size());
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return bodies + errors.size();
    }
};

class HTTPFetchDriverBudgetTest : public ::testing::Test {
protected:
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    Arrivals arrivals;
};

TEST_F(HTTPFetchDriverBudgetTest, BodiesWaitForRoomWhileOthersAreHeld) {
    // Eight stills of 400 KiB against 1 MiB: two fit at once, the others wait until one is let go.
    std::map<std::string, std::string> files;
    for (int index = 0; index < 8; ++index)
        files["/still" + std::to_string(index)] = std::string(400 * kib, char('a' + index));
    testing::TricklingHost host(std::chrono::milliseconds(300), 100, files);
    auto budget = std::make_shared<HTTPFetchBudget>(1024 * kib);
    {
        HTTPFetchDriver driver(budget);
        for (const auto& [path, bytes] : files)
            driver.fetch(host.url(path.substr(1)), {}, cancelled, arrivals.completion());
        for (std::size_t letGo = 0; letGo < files.size(); ++letGo) {
            ASSERT_TRUE(eventually([&] { return arrivals.count() > letGo; })) << letGo << " came";
            std::lock_guard lock(arrivals.mutex);
            ASSERT_TRUE(arrivals.errors.empty()) << arrivals.errors.front();
            const std::string& body = *arrivals.held.front();
            EXPECT_EQ(body.size(), 400 * kib);
            EXPECT_EQ(files.count("/still" + std::to_string(body.front() - 'a')), 1u);
            arrivals.held.erase(arrivals.held.begin());
        }
    }
    EXPECT_EQ(arrivals.bodies, files.size());
    EXPECT_EQ(arrivals.mostHeld, 2u) << "bodies held past the budget";
    EXPECT_EQ(budget->reserved(), 0u);
}

// How many transfers the process's open files allow, up to `wanted`: each takes two on loopback.
std::size_t transfersAllowed(std::size_t wanted) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 100;
    files.rlim_cur = std::max(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 2 * wanted + 256));
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
    return std::min<std::size_t>(wanted, (files.rlim_cur - 256) / 2);
}

TEST_F(HTTPFetchDriverBudgetTest, AThousandTricklingTransfersLeaveRoomForAQuickStill) {
    const std::size_t trickling = transfersAllowed(1000);
    // Each declares 200 KiB of an 8 MiB budget (together 25 times what it holds), and sends a byte now
    // and then until it is let go: what they send fills the budget only long after any wait here ends.
    testing::TricklingHost host(std::chrono::milliseconds(100), std::numeric_limits<int>::max(),
                                {{"/quick.png", std::string(300 * kib, 'q')}}, 200 * kib);
    auto budget = std::make_shared<HTTPFetchBudget>(8 * 1024 * kib);
    HTTPFetchDriver driver(budget);
    // They count as going on: at the usual least speed each would be given up half a minute after it
    // began, and a loaded machine may take longer than that to open the thousand.
    HTTPFetchLimits slowButGoingOn;
    slowButGoingOn.minimumBytesPerSecond = 1;
    for (std::size_t index = 0; index < trickling; ++index)
        driver.fetch(host.url("slow" + std::to_string(index)), slowButGoingOn, cancelled,
                     arrivals.completion());
    // A loaded machine opens a thousand connections slowly, but each wait sees them go on: the host,
    // the driver and their threads' work (while the driver gets round to the quick still).
    const auto seen = [&] {
        return std::to_string(host.acceptedTransfers()) + " accepted, " +
               std::to_string(host.openTransfers()) + " open, " + std::to_string(arrivals.count()) +
               " ended, " + processCpuTime(::getpid());
    };
    ASSERT_TRUE(
        eventuallyWhileProgressing([&] { return std::size_t(host.openTransfers()) == trickling; }, seen));
    driver.fetch(host.url("quick.png"), {}, cancelled, arrivals.completion());
    ASSERT_TRUE(eventuallyWhileProgressing([&] { return arrivals.count() == 1; }, seen));
    {
        std::lock_guard lock(arrivals.mutex);
        ASSERT_EQ(arrivals.bodies, 1u) << arrivals.errors.front();
        EXPECT_EQ(*arrivals.held.front(), std::string(300 * kib, 'q'));
    }
    EXPECT_LE(budget->reserved(), budget->capacity());
    // The host may not yet have counted the quick connection it closed.
    EXPECT_GE(std::size_t(host.openTransfers()), trickling) << "a trickling transfer was given up";
    cancelled->store(true);
    EXPECT_TRUE(eventuallyWhileProgressing([&] { return arrivals.count() == trickling + 1; }, seen));
    EXPECT_TRUE(eventuallyWhileProgressing([&] { return host.openTransfers() == 0; }, seen));
}

TEST_F(HTTPFetchDriverBudgetTest, ABodyLongerThanTheWholeBudgetIsRefusedBeforeItsFirstByte) {
    testing::TricklingHost host(std::chrono::milliseconds(300), 100, {}, 2048 * kib);
    auto budget = std::make_shared<HTTPFetchBudget>(1024 * kib);
    HTTPFetchDriver driver(budget);
    driver.fetch(host.url("huge.png"), {}, cancelled, arrivals.completion());
    ASSERT_TRUE(eventually([&] { return arrivals.count() == 1; }));
    std::lock_guard lock(arrivals.mutex);
    ASSERT_EQ(arrivals.errors.size(), 1u);
    EXPECT_EQ(arrivals.errors.front(), "Longer than " + std::to_string(1024 * kib) + " bytes");
    EXPECT_EQ(budget->reserved(), 0u);
}

} // namespace
} // namespace tandrel
