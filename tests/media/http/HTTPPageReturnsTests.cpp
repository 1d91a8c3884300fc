// The pages of bodies let go: while returns are installed they are emptied off the giving thread
// and their mapping is kept for the next body; the returns' end joins their thread. Without them,
// nothing is kept.
#include "media/http/HTTPPageReturns.h"
#include "support/Eventually.h"
#include "support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tandrel {
namespace {

HTTPBodyPages written(std::size_t bytes) {
    HTTPBodyPages pages;
    EXPECT_TRUE(pages.reserve(bytes));
    std::memset(pages.data(), 0x5a, bytes);
    return pages;
}

TEST(HTTPPageReturnsTest, EmptiedMappingsServeLaterBodiesWhileInstalledAndTheThreadEndsWithThem) {
    const std::size_t bytes = HTTPBodyPages::pagesOf(1 << 20);
    const long threadsBefore = test::processThreads();
    {
        const HTTPPageReturns returns;
        HTTPBodyPages pages = written(bytes);
        const char* mapping = pages.data();
        HTTPPageReturns::give(std::move(pages));
        HTTPBodyPages reused;
        ASSERT_TRUE(eventually([&] { return (reused = HTTPPageReturns::reuse(bytes)).data() != nullptr; }));
        EXPECT_EQ(reused.data(), mapping);
        EXPECT_TRUE(std::all_of(reused.data(), reused.data() + bytes, [](char c) { return c == 0; }));
        EXPECT_FALSE(HTTPPageReturns::reuse(bytes).data()) << "a mapping was handed out twice";
        HTTPPageReturns::give(std::move(reused));
    }
    EXPECT_TRUE(test::threadsBackTo(threadsBefore));

    HTTPPageReturns::give(written(bytes));
    EXPECT_FALSE(HTTPPageReturns::reuse(bytes).data());
}

} // namespace
} // namespace tandrel
