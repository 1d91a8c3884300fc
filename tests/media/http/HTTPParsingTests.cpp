// The parts of the engine that read outside input without a socket: routes with path parameters,
// percent-decoding, which bytes a Range (under If-Range) selects, and the kept fuzz inputs.
#include "fuzz/HTTPRouteFuzzInput.h"
#include "media/http/ByteRange.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRouter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tandrel {
namespace {

HTTPHandler answering(int status) {
    return [status](const HTTPRequest&) -> HTTPReply { return HTTPResponse(status); };
}

TEST(HTTPRouter, MatchesSegmentsAndDecodesParameters) {
    HTTPRouter router;
    router.add("/", answering(1)).add("/media/:name", answering(2)).add("/a/:x/b/:y", answering(3));
    struct Case {
        const char* path;
        int route; // 0: no match
        std::map<std::string, std::string, std::less<>> parameters;
    };
    const Case cases[] = {
        {"/", 1, {}},
        {"/media/clip%20one.mov", 2, {{"name", "clip one.mov"}}},
        {"/media/", 2, {{"name", ""}}},
        {"/media/..%2Fsecret", 2, {{"name", "../secret"}}},
        {"/media/%FF%fe", 2, {{"name", "\xFF\xFE"}}},
        {"/a/1/b/2", 3, {{"x", "1"}, {"y", "2"}}},
        {"/media", 0, {}},
        {"/media/a/b", 0, {}},
        {"/media/bad%2", 0, {}},
        {"/media/bad%zz", 0, {}},
        {"media/x", 0, {}},
        {"", 0, {}},
        {"/a/1/c/2", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto match = router.match(c.path);
        if (c.route == 0) {
            EXPECT_FALSE(match);
            continue;
        }
        ASSERT_TRUE(match);
        HTTPRequest request;
        auto reply = (*match->handler)(request);
        EXPECT_EQ(std::get<HTTPResponse>(reply.content).status, c.route);
        EXPECT_EQ(match->parameters, c.parameters);
    }
}

TEST(ByteRange, SelectsOneRangeAndAnswersEverythingElseWhole) {
    using Kind = RangeSelection::Kind;
    struct Case {
        std::optional<std::string_view> range;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    const Case cases[] = {
        {std::nullopt, 20, Kind::whole},
        {"bytes=10-19", 20, Kind::part, 10, 19},
        {"bytes=5-", 20, Kind::part, 5, 19},
        {"bytes=-3", 20, Kind::part, 17, 19},
        {"bytes=-30", 20, Kind::part, 0, 19},
        {"bytes=15-400", 20, Kind::part, 15, 19},
        {"BYTES = 1-1", 20, Kind::part, 1, 1},
        {"bytes=0-99999999999999999999999", 20, Kind::part, 0, 19},
        {"bytes=20-", 20, Kind::unsatisfiable},
        {"bytes=99999999999999999999999-", 20, Kind::unsatisfiable},
        {"bytes=-0", 20, Kind::unsatisfiable},
        {"bytes=0-", 0, Kind::unsatisfiable},
        {"bytes=-5", 0, Kind::unsatisfiable},
        {"bytes=0-1,5-6", 20, Kind::whole},
        {"items=0-5", 20, Kind::whole},
        {"bytes=5-2", 20, Kind::whole},
        {"bytes=a-b", 20, Kind::whole},
        {"bytes=5", 20, Kind::whole},
        {"bytes=--5", 20, Kind::whole},
        {"bytes=+5-", 20, Kind::whole},
        {"", 20, Kind::whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.range.value_or("(none)")) + " of " + std::to_string(c.size));
        auto selection = selectRange(c.range, c.size);
        EXPECT_EQ(selection.kind, c.kind);
        if (c.kind == Kind::part) {
            EXPECT_EQ(selection.first, c.first);
            EXPECT_EQ(selection.last, c.last);
        }
    }
}

TEST(ByteRange, IfRangeHoldsOnlyForTheCurrentStrongTagOrExactDate) {
    const FileValidators current{"\"14-5f5e100.0\"", "Sat, 12 Dec 2026 18:00:00 GMT"};
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        {std::nullopt, true},
        {"\"14-5f5e100.0\"", true},
        {"W/\"14-5f5e100.0\"", false},
        {"\"15-5f5e100.0\"", false},
        {"Sat, 12 Dec 2026 18:00:00 GMT", true},
        {"Sat, 12 Dec 2026 18:00:01 GMT", false},
        {"", false},
    };
    for (const auto& [ifRange, holds] : cases)
        EXPECT_EQ(ifRangeHolds(ifRange, current), holds) << ifRange.value_or("(none)");
}

TEST(HTTPRouteCorpus, EveryKeptInputRunsWithoutFault) {
    int inputs = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(TANDREL_TEST_DATA "/corpus/fuzz_http_route")) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_TRUE(fuzz::runHTTPRouteInput(bytes)) << entry.path().filename();
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

} // namespace
} // namespace tandrel
