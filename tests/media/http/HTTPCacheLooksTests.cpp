// The looks at the cache that transfers of one file share: a stretch seen whole spares another look only
// within what was seen, for that file, and for as long as a look is trusted.
#include "media/http/HTTPCacheLooks.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using namespace std::chrono_literals;
using Clock = HTTPCacheLooks::Clock;

TEST(HTTPCacheLooks, AStretchSeenWholeSparesALookOnlyWithinItForItsFileWhileTrusted) {
    const Clock::time_point start{};
    const HTTPCacheLooks::File file{1, 100};
    struct Case {
        const char* what;
        HTTPCacheLooks::File file;
        std::uint64_t from, to;
        Clock::duration after;
        bool spared;
    };
    const Case cases[] = {
        {"within what was seen", file, 1500, 2500, 50ms, true},
        {"all that was seen, just before the trust runs out", file, 1000, 4000, 99ms, true},
        {"once the trust has run out", file, 1500, 2500, 100ms, false},
        {"past its end", file, 3000, 5000, 10ms, false},
        {"before its start", file, 500, 1500, 10ms, false},
        {"another file on the device", HTTPCacheLooks::File{1, 101}, 1500, 2500, 10ms, false},
        {"the same inode on another device", HTTPCacheLooks::File{2, 100}, 1500, 2500, 10ms, false},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.what);
        HTTPCacheLooks looks(100ms);
        looks.seen(file, 1000, 4000, start);
        const auto seen = looks.seenWhole(check.file, check.from, check.to, start + check.after);
        EXPECT_EQ(seen.has_value(), check.spared);
        if (seen)
            EXPECT_EQ(*seen, start) << "trusted from a later time than it was seen";
    }
}

TEST(HTTPCacheLooks, StretchesSeenWhileTrustedJoinCountedFromTheOlderLook) {
    const Clock::time_point start{};
    const HTTPCacheLooks::File file{1, 7};
    HTTPCacheLooks looks(100ms);
    looks.seen(file, 0, 1000, start);
    looks.seen(file, 1000, 2000, start + 60ms);
    ASSERT_TRUE(looks.seenWhole(file, 500, 1500, start + 70ms));
    EXPECT_FALSE(looks.seenWhole(file, 1000, 2000, start + 100ms))
        << "the joined stretch outlived its older look";
    // Seen apart, or once the first is no longer trusted, a stretch stands alone.
    looks.seen(file, 5000, 6000, start + 120ms);
    EXPECT_FALSE(looks.seenWhole(file, 0, 1000, start + 130ms));
    EXPECT_TRUE(looks.seenWhole(file, 5000, 6000, start + 200ms));
}

} // namespace
} // namespace tandrel
