// The parts of the engine that read outside input without a socket: routes with path parameters,
// percent-decoding, which bytes a Range (under If-Range) selects, header lines read before
// libmicrohttpd reads them, and the kept fuzz inputs.
#include "fuzz/HTTPRouteFuzzInput.h"
#include "media/http/ByteRange.h"
#include "media/http/HTTPRawHead.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRouter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(HTTPRawHead, RefusesWhatLibmicrohttpdWouldTakeItsOwnWayAsItWouldReadTheLines) {
    using namespace std::string_literals;
    struct Case {
        std::string head; // through the line that ends the header lines, when it has come
        bool refused;
        std::string after = "abc";
        bool complete = true;
    };
    const Case cases[] = {
        {"Host: h\r\nContent-Length: 3\r\n\r\n", false},
        {"Host: h\nContent-Length: 3\n\n", false},
        {"\r\n", false},
        {"Host: h\r\nContent-Length: 3\r\n", false, "", false},
        {"Host: h\r\nContent-Length: +3\r\n\r\n", true},
        {"Content-Length: 18446744073709551615\r\n\r\n", false},
        {"Content-Length: 18446744073709551616\r\n\r\n", true},
        {"Content-Length: 3 \r\n\r\n", true},
        {"content-length: \r\n\r\n", true},
        // Only the first length counts, and none beside a coding: the engine refuses those itself.
        {"Content-Length: 3\r\nContent-Length: x\r\n\r\n", false},
        {"Content-Length: x\r\nTransfer-Encoding: chunked\r\n\r\n", false},
        {"Content-Length: 3\0x\r\n\r\n"s, false},
        {"X: a\r\n b\r\n\r\n", true},
        {": v\r\n\r\n", true},
        {"\0X: y\r\n"s, true, "\r\n"},
        {"NoColon\r\nContent-Length: +3\r\n\r\n", false}, // it refuses the line first, once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string lines = c.head + c.after;
        const auto end = headerLinesEnd(lines);
        EXPECT_EQ(end, c.complete ? std::optional(c.head.size()) : std::nullopt);
        if (end) {
            EXPECT_EQ(refusedUnread(c.head), c.refused);
        }
        // In libmicrohttpd's buffer, zeros follow what it has read; what is read ends there or after
        // the line that ends the header lines.
        const std::string buffer = lines + std::string(4, '\0');
        EXPECT_EQ(headerLinesRead(buffer.data(), buffer.size()), c.complete ? c.head : lines);
    }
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
