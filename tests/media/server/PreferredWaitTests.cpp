// The wait a request's Prefer headers state: what a waiting cue post is held to.
#include "media/server/PreferredWait.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// Each string becomes its own "prefer" header, so a case with two strings tests preferences spread
// over two header lines; preferredWait's answer is returned unchanged.
std::optional<std::chrono::seconds> waitOf(std::vector<std::string> prefer) {
    HTTPRequest request;
    for (auto& value : prefer)
        request.headers.emplace_back("prefer", std::move(value));
    return preferredWait(request);
}

TEST(PreferredWait, ReadsTheWaitPreferenceAndNothingElse) {
    struct Case {
        std::vector<std::string> prefer;
        std::optional<std::chrono::seconds> wait;
    };
    // Waits beyond the longest, even one too large for any integer, are held to
    // longestPreferredWait rather than refused; negative, fractional, empty or missing values, and
    // a wait given as another preference's parameter, yield no wait.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"wait=10"}, 10s},
        {{"respond-async, WAIT = 5"}, 5s},
        {{"wait=\"3\""}, 3s},
        {{"respond-async", "wait=2"}, 2s},
        {{"wait=0"}, 0s},
        {{"wait=99999999999999999999999"}, longestPreferredWait},
        {{"wait=61"}, longestPreferredWait},
        {{"wait=-1"}, std::nullopt},
        {{"wait=1.5"}, std::nullopt},
        {{"wait="}, std::nullopt},
        {{"wait"}, std::nullopt},
        {{"waiting=4"}, std::nullopt},
        {{"handling=lenient; wait=4"}, std::nullopt}, // a parameter of another preference
    };
    for (const Case& c : cases) {
        // Bracketing each header value lets a failing case name its input: {"respond-async",
        // "wait=2"} prints as [respond-async][wait=2].
        std::string shown;
        for (const auto& value : c.prefer)
            shown += "[" + value + "]";
        EXPECT_EQ(waitOf(c.prefer), c.wait) << shown;
    }
}

} // namespace
} // namespace tandrel
