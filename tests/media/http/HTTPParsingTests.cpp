// The parts of the engine that read outside input without a socket: routes with path parameters,
// percent-decoding, which bytes a Range (under If-Range) selects, how heads and chunked bodies are
// read, and the kept fuzz inputs.
#include "fuzz/HTTPHeadsFuzzInput.h"
#include "fuzz/HTTPRouteFuzzInput.h"
#include "media/http/ByteRange.h"
#include "media/http/HTTPHeadChecks.h"
#include "media/http/HTTPHeadLines.h"
#include "media/http/HTTPRequest.h"
#include "media/http/HTTPRequestReader.h"
#include "media/http/HTTPRouter.h"
#include "support/Seeds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tandrel {
namespace {

HTTPHandler answering(int status) {
    return [status](const HTTPRequest&) -> HTTPReply { return HTTPResponse(status); };
}

// Each route's handler answers with its own number as the status, so calling the matched handler
// tells which pattern won; 1 to 3 here are route numbers, not HTTP statuses.
TEST(HTTPRouter, MatchesSegmentsAndDecodesParameters) {
    HTTPRouter router;
    // Routes are added in a chain, a root, one with a single parameter segment and one with two
    // parameters split by a fixed segment.
    router.add("/", answering(1)).add("/media/:name", answering(2)).add("/a/:x/b/:y", answering(3));
    struct Case {
        const char* path;
        int route; // 0: no match
        std::map<std::string, std::string, std::less<>> parameters;
    };
    // Parameters are decoded only after the segments are matched, so "%2F" stays inside one
    // segment and "..%2Fsecret" binds as "../secret" instead of adding a segment. "/media/" still
    // matches with an empty name. A broken escape such as "%2" or "%zz" rejects the whole path. A
    // path without a leading slash, an empty path, or one with more or fewer segments than the
    // pattern matches nothing.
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
        // An empty request does for every handler here, since the handlers built by answering
        // never look at it.
        HTTPRequest request;
        auto reply = (*match->handler)(request);
        EXPECT_EQ(std::get<HTTPResponse>(reply.content).status, c.route);
        // The decoded bytes are compared exactly, so "%FF%fe" must yield the two raw bytes
        // whatever the case of the hex digits.
        EXPECT_EQ(match->parameters, c.parameters);
    }
}

TEST(ByteRange, SelectsOneRangeAndAnswersEverythingElseWhole) {
    using Kind = RangeSelection::Kind;
    // first and last are only read when kind is part, so the other cases leave them at zero.
    struct Case {
        std::optional<std::string_view> range;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    // Worked cases for a 20-byte file. "bytes=-3" is a suffix of 3, giving 17 to 19. "-30" asks
    // for more than the file and is clamped to 0 to 19. A last byte past the end, even past 64
    // bits, is cut to 19. A first byte at or past the size, a zero suffix, or any range of an
    // empty file is unsatisfiable. Several ranges, another unit, a reversed range or bad syntax
    // are ignored, and the file is answered whole.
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
        // The trace names the header (or "(none)") and the size, so a failing row can be found
        // among the cases.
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
    // The validators hold a strong entity tag and a date; If-Range is judged against both.
    const FileValidators current{"\"14-5f5e100.0\"", "Sat, 12 Dec 2026 18:00:00 GMT"};
    // With no If-Range the range stands. Otherwise only the exact strong tag or the exact date
    // keeps it: a weak form of the same tag, another tag, a date one second off, or an empty value
    // does not, and the file is then sent whole.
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

// How the engine reads a head: its lines, the parser, then the checks beyond the grammar (with a Host
// supplied where the head has none, which the server tests look at).
struct HeadReading {
    // incomplete means more bytes are needed, complete means the head ended, and refused carries
    // the answer status.
    enum class State { incomplete, complete, refused };
    State state = State::incomplete;
    int status = 0;
    // Left empty when a Transfer-Encoding is present, since the body's end is then found by its
    // coding and not by a length.
    std::optional<std::uint64_t> bodyLength;
    // The bytes the head took, so whatever follows it in the input is bytes.substr(length).
    std::size_t length = 0;
};

HeadReading readHead(std::string_view bytes, const HTTPHeadLimits& limits) {
    using State = HeadReading::State;
    HTTPHeadLines lines(limits);
    // take returns how many bytes belong to the head; bytes after the empty line are left for the
    // body.
    const auto taken = lines.take(bytes);
    if (lines.state() == HTTPHeadLines::State::refused)
        return {State::refused, lines.status()};
    if (lines.state() == HTTPHeadLines::State::incomplete)
        return {};
    HTTPRequest request = lines.takeRequest();
    // A Host is added when missing so that the later checks are not refused for lack of one; the
    // server tests cover that case.
    if (!request.header("Host"))
        request.headers.emplace_back("Host", "h");
    // Starting at 400 means a target that takeAbsoluteTarget rejects is refused. Otherwise
    // malformedHeadStatus decides, and 0 stands for no fault.
    int status = 400;
    if (takeAbsoluteTarget(request))
        status = malformedHeadStatus(request, lines.version()).value_or(0);
    if (status != 0)
        return {State::refused, status};
    HeadReading reading{State::complete, 0, std::nullopt, taken};
    // Without a coding the length is the Content-Length, read as decimal, or 0 when absent. For
    // example, "Content-Length: 3 " gives 3 and a head with no length gives 0.
    if (!request.header("Transfer-Encoding"))
        reading.bodyLength =
            std::strtoull(request.header("Content-Length").value_or("0").c_str(), nullptr, 10);
    return reading;
}

TEST(HTTPHeadReading, TakesOnlyHeadsEveryReaderTakesApartAlikeAndRefusesTheirFaults) {
    using namespace std::string_literals;
    using State = HeadReading::State;
    // These limits differ from a case's default only in the last field, which the "headers past
    // the memory" case needs to be refused even though its head is under the length limit.
    const HTTPHeadLimits smallMemory{120, 60, 4, 20};
    const std::string line = "GET /a HTTP/1.1\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        State state;
        int status = 0;
        // The default of 0 is what readHead gives a head with neither a length nor a coding.
        std::optional<std::uint64_t> bodyLength = 0;
        std::string rest = ""; // what follows a complete head
        HTTPHeadLimits limits = {200, 60, 4, 0};
    };
    // Worked limits: "X: " plus 58 bytes is 61 bytes, one past the 60 allowed for a line, so it is
    // refused whether or not its line end has come. Five headers pass the limit of four.
    const Case cases[] = {
        {"whole", line + "Host: h\r\n\r\n", State::complete},
        {"bare line feeds", "GET /a HTTP/1.1\nHost: h\n\n", State::complete},
        {"empty lines before", "\r\n\n" + line + "\r\n", State::complete},
        {"a body behind", line + "Content-Length: 3\r\n\r\nabc", State::complete, 0, 3, "abc"},
        {"the same length twice", line + "Content-Length: 3\r\nContent-Length:3\r\n\r\n", State::complete, 0,
         3},
        {"a coding", line + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", State::complete, 0, std::nullopt,
         "0\r\n\r\n"},
        {"the largest length", line + "Content-Length: 18446744073709551615\r\n\r\n", State::complete, 0,
         UINT64_MAX},
        {"an absolute target", "GET http://h/a HTTP/1.1\r\n\r\n", State::complete},
        // Only a question of the server as a whole is asked of "*", and none is answered here.
        {"an asterisk", "OPTIONS * HTTP/1.1\r\n\r\n", State::refused, 400},
        {"an asterisk to get", "GET * HTTP/1.1\r\n\r\n", State::refused, 400},
        // Any later minor version is read as the highest this server speaks; another major is not spoken.
        {"a later minor version", "GET /a HTTP/1.7\r\n\r\n", State::complete},
        {"version 2", "GET /a HTTP/2.0\r\n\r\n", State::refused, 505},
        {"version 3", "GET /a HTTP/3.0\r\n\r\n", State::refused, 505},
        {"version 0", "GET /a HTTP/0.9\r\n\r\n", State::refused, 505},
        {"values past ASCII", line + "X: \xC3\xA9t\xC3\xA9\r\n\r\n", State::complete},
        {"a length and a blank", line + "Content-Length: 3 \r\n\r\n", State::complete, 0, 3},
        {"a leading bare CR line", "\r" + line + "\r\n", State::complete},
        {"nothing yet", "", State::incomplete},
        {"a request line in part", "GET /a HT", State::incomplete},
        {"a line end in part", line + "Host: h\r", State::incomplete},
        {"no empty line yet", line + "Host: h\r\n", State::incomplete},
        // Past a limit: refused as soon as it is past, complete or not.
        {"a line past its limit", line + "X: " + std::string(58, 'a') + "\r\n\r\n", State::refused, 431},
        {"a line past its limit in part", line + "X: " + std::string(58, 'a'), State::refused, 431},
        {"too many headers", line + "A: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n\r\n", State::refused, 431},
        {"a head past its limit",
         line + "A: " + std::string(50, 'a') + "\r\nB: " + std::string(50, 'b') +
             "\r\nC: " + std::string(50, 'c') + "\r\nD: " + std::string(50, 'd'),
         State::refused, 431},
        {"headers past the memory",
         line + "A: " + std::string(50, 'a') + "\r\nB: " + std::string(50, 'b') + "\r\n", State::refused, 431,
         0, "", smallMemory},
    };
    // Malformed: refused with 400 once it has come, whatever follows.
    const std::pair<const char*, std::string> malformed[] = {
        {"a NUL pair in a value", line + "X-A: a\0\0\r\nContent-Length: +3\r\n\r\n"s},
        {"a NUL still coming", line + "X-A: a\0"s},
        {"a request line that begins with a space", "\r\n /a"},
        {"a fold after NULs", line + "X-A: a\0\0\r\n b\r\n\r\n"s},
        {"a NUL in the target", "GET /a\0HTTP/1.1 HTTP/1.1\r\n\r\n"s},
        {"a folded line", line + "X: a\r\n b\r\n\r\n"},
        {"a folded first line", line + " X: a\r\n\r\n"},
        {"a space before the colon", line + "X : a\r\n\r\n"},
        {"no name", line + ": a\r\n\r\n"},
        {"no colon", line + "X\r\n\r\n"},
        {"a bare CR", line + "X: a\rY: b\r\n\r\n"},
        {"DEL in a value", line + "X: a\x7F\r\n\r\n"},
        {"a trailing space on the request line", "GET /a HTTP/1.1 \r\n\r\n"},
        {"two spaces", "GET  /a HTTP/1.1\r\n\r\n"},
        {"a version of two digits", "GET /a HTTP/1.10\r\n\r\n"},
        {"no version", "GET /a\r\n\r\n"},
        {"a tab in the target", "GET /a\tb HTTP/1.1\r\n\r\n"},
        {"a target of no form", "GET .a HTTP/1.1\r\n\r\n"},
        {"an authority alone", "GET h:80 HTTP/1.1\r\n\r\n"},
        {"a scheme of a digit", "GET 1h://a/ HTTP/1.1\r\n\r\n"},
        {"a length with a sign", line + "Content-Length: +3\r\n\r\n"},
        {"an empty length", line + "Content-Length: \r\n\r\n"},
        {"a list of lengths", line + "Content-Length: 3, 3\r\n\r\n"},
        {"a length past 64 bits", line + "Content-Length: 18446744073709551616\r\n\r\n"},
        {"differing lengths", line + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n"},
        // A fault of the grammar is refused at its byte, before the head has ended.
        {"a space before the colon, more to come", line + "X :"},
        {"a version past its grammar, more to come", "GET /a HTTP/1.10"},
        {"a name that is no token, more to come", line + "X(a"},
    };
    // Malformed heads are read with default limits, so only grammar faults can refuse them; each
    // must give 400 even while the head is still coming.
    for (const auto& [name, bytes] : malformed) {
        const auto reading = readHead(bytes, {});
        EXPECT_EQ(reading.state, State::refused) << name;
        EXPECT_EQ(reading.status, 400) << name;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reading = readHead(c.bytes, c.limits);
        EXPECT_EQ(reading.state, c.state);
        EXPECT_EQ(reading.status, c.status);
        if (c.state == State::complete) {
            EXPECT_EQ(reading.bodyLength, c.bodyLength);
            // Checks that the head took exactly its own bytes: the rest must be the body or chunks
            // that followed it.
            EXPECT_EQ(c.bytes.substr(reading.length), c.rest);
        }
    }
}

TEST(HTTPHeadReading, AChunkedBodysFramingIsCheckedAsFarAsItHasCome) {
    using namespace std::string_literals;
    const std::pair<std::string, int> cases[] = {
        {"3\r\nabc\r\n0\r\n\r\n", 0},
        {"3;name=value\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n", 0},
        {"3\r\nab", 0},
        {"3\r\nabc\r", 0},
        {"", 0},
        {"10000000000000000\r\nabc", 413}, // past any body
        {"ffffffffffffffff\r\nabc", 413},
        {"3;a=b\r\nabc\r\n0\r\n\r\n", 0},
        {"4\r\nabc\r\n0\r\n\r\n", 400},
        {"3\r\nabcX\r\n0\r\n\r\n", 400},
        {"xyz\r\nabc\r\n", 400},
        {"\r\n", 400},
        {"3\nabc\n0\n\n", 400},
        {"3;a\0\r\nabc\r\n"s, 400},
        {"0\r\nNoColon\r\n\r\n", 400},
        {"3;" + std::string(70, 'e') + "\r\n", 431},
        {"3;" + std::string(70, 'e'), 431},
        {"0\r\nX: " + std::string(70, 't') + "\r\n\r\n", 431},
        // What no line end can mend is refused before the line ends.
        {"fffffffffffffff\x0e\0\0"s, 400},
        {"3x", 400},
        {"3;a\x01", 400},
        {"\r", 400},
        {"3\r\nabc\r\n\r", 400},
        {"0\r\nBad name", 400},
        {"0\r\nX: a\x7f", 400},
        {"0\r\nNoColon\r", 400},
        {"3;a=\"b c\"", 0},
        {"3\r\nabc\r\n0\r\nT: v\r\n\r", 0},
    };
    for (const auto& [body, status] : cases) {
        // Each case starts a new reader, so no framing state carries over from one body to the
        // next.
        HTTPRequestReader reader(1u << 20, 60, {0, true});
        // The sink takes no bytes. A status of 0 means nothing was refused so far, which covers
        // bodies cut off mid-chunk such as "3\r\nab". A size of 0x10000000000000000 (past 64 bits)
        // or of 0xffffffffffffffff is refused with 413. A chunk longer or shorter than its size,
        // such as "4" before "abc", is refused with 400.
        EXPECT_EQ(reader.readBody(body, [](std::string_view) { return 0; }).status, status) << body;
    }
}

TEST(HTTPHeadReading, HeadersAreTakenAsWrittenWithTheBlanksBeforeTheirValues) {
    HTTPHeadLines lines({});
    // The head has a leading empty line, a bare LF line end and body bytes after the empty line;
    // "Z: body" must not become a header.
    lines.take("\r\nGET / HTTP/1.1\r\nHost: h\r\nX-A:   two  \r\nX-B:\tt\nX-C:\r\n\r\nZ: body");
    ASSERT_EQ(lines.state(), HTTPHeadLines::State::complete);
    const HTTPRequest request = lines.takeRequest();
    EXPECT_EQ(lines.version(), "HTTP/1.1");
    const auto& headers = request.headers;
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0].first, "Host");
    EXPECT_EQ(headers[0].second, "h");
    // Blanks after a value are dropped. Of the three spaces before "two", the extra two are kept
    // apart in extraLeadingBlanks.
    EXPECT_EQ(headers[1].second, "two");
    EXPECT_EQ(request.extraLeadingBlanks[1], "  ");
    EXPECT_EQ(headers[2].second, "t");
    // A single tab before the value leaves no extra blanks, just as a single space does.
    EXPECT_EQ(request.extraLeadingBlanks[2], "");
    EXPECT_EQ(headers[3].first, "X-C");
    EXPECT_EQ(headers[3].second, "");
}

// An absolute target's authority replaces the Host fields; every other header keeps its own blanks,
// wherever the Host stood among them.
TEST(HTTPHeadReading, AnAbsoluteTargetLeavesEachOtherHeaderItsBlanks) {
    // The Host field stands first in one head and in the middle of the other, so its removal must
    // not shift the blanks kept for the headers after it.
    for (const std::string head :
         {"POST http://a/b HTTP/1.1\r\nHost:   a\r\nX-Type: t\r\nX-Other:  o\r\n\r\n",
          "POST http://a/b HTTP/1.1\r\nX-Type: t\r\nHost:   a\r\nX-Other:  o\r\n\r\n"}) {
        SCOPED_TRACE(head);
        HTTPHeadLines lines({});
        lines.take(head);
        ASSERT_EQ(lines.state(), HTTPHeadLines::State::complete);
        HTTPRequest request = lines.takeRequest();
        // The absolute target gives the path "/b", and its authority "a" becomes the Host.
        ASSERT_TRUE(takeAbsoluteTarget(request));
        EXPECT_EQ(request.path, "/b");
        EXPECT_EQ(request.headerAsWritten("X-Type"), "t");
        // "X-Other:  o" has two blanks, and as written it keeps the one beyond the usual
        // separator.
        EXPECT_EQ(request.headerAsWritten("X-Other"), " o");
        // The Host comes from the authority, so the three blanks it was written with are gone.
        EXPECT_EQ(request.headerAsWritten("Host"), "a");
    }
}

// A head sent a byte at a time is read as it is sent whole.
TEST(HTTPHeadReading, AHeadInSingleBytesIsTakenAsAWhole) {
    const std::string head = "\nGET /a?b=1&c HTTP/1.1\r\nHost: h\nX-A: \xC3\xA9\r\n\r\nabc";
    HTTPHeadLines whole({});
    // The three bytes "abc" after the empty line are body bytes, so the head takes all but them.
    EXPECT_EQ(whole.take(head), head.size() - 3);
    HTTPHeadLines bytes({});
    std::size_t taken = 0;
    for (char c : head)
        taken += bytes.take(std::string_view(&c, 1));
    EXPECT_EQ(taken, head.size() - 3);
    ASSERT_EQ(bytes.state(), HTTPHeadLines::State::complete);
    // Both readers must yield the same method, path (the query is cut off), version and headers.
    for (auto* lines : {&whole, &bytes}) {
        const HTTPRequest request = lines->takeRequest();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/a");
        EXPECT_EQ(lines->version(), "HTTP/1.1");
        const std::vector<std::pair<std::string, std::string>> headers{{"Host", "h"}, {"X-A", "\xC3\xA9"}};
        EXPECT_EQ(request.headers, headers);
    }
}

// The kept inputs of a fuzz target, by name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> keptInputs(const std::string& target) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
    // Each file in the target's corpus folder under the test data path is one input, named by its
    // file name.
    for (const auto& entry : std::filesystem::directory_iterator(TANDREL_TEST_DATA "/corpus/" + target)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().filename(),
                            std::vector<std::uint8_t>{std::istreambuf_iterator<char>(file), {}});
    }
    // An empty or missing corpus fails here, so the tests that loop over it cannot pass without
    // running.
    EXPECT_FALSE(inputs.empty());
    return inputs;
}

// The heads fuzzer's kept inputs, each sent to the engine: one answer for each request the reference
// reads whole, nothing served that it refuses.
// What the head reader made of some bytes, to compare readings.
struct HeadOutcome {
    HTTPHeadLines::State state;
    int status;
    std::size_t taken; // what a refused head took does not count
    std::string method, path, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> blanks;
    // The defaulted comparison compares each member, so two readings match only if state, status,
    // taken bytes and every header and blank agree.
    bool operator==(const HeadOutcome&) const = default;
};

HeadOutcome readInPieces(std::string_view bytes, std::mt19937& random) {
    HTTPHeadLines lines({});
    std::size_t taken = 0;
    // Reading stops as soon as the head is complete or refused, so later pieces are never fed in.
    for (std::size_t at = 0; at < bytes.size() && lines.state() == HTTPHeadLines::State::incomplete;) {
        // Each piece is 1 to 7 bytes, drawn from the seeded generator; the last piece is cut to
        // the bytes left.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 + random() % 7);
        taken += lines.take(bytes.substr(at, piece));
        at += piece;
    }
    auto request = lines.takeRequest();
    if (lines.state() == HTTPHeadLines::State::refused)
        taken = 0;
    return {lines.state(),
            lines.status(),
            taken,
            request.method,
            request.path,
            lines.version(),
            std::move(request.headers),
            std::move(request.extraLeadingBlanks)};
}

// The reader keeps no more than where it stands between arrivals: the kept heads, cut into pieces
// at random (seeded), are read as they are whole.
TEST(HTTPHeadReading, AHeadInAnyPiecesIsReadAsItIsWhole) {
    // Each seed gives a different cut of every input; the trace names the seed so a failing cut
    // can be run again.
    for (const std::uint32_t seed : testSeeds({7})) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (const auto& [name, input] : keptInputs("fuzz_http_heads")) {
            // The first byte of each input is skipped and the rest read as the head, so an input
            // shorter than two bytes leaves nothing to read.
            if (input.size() < 2)
                continue;
            const std::string_view bytes(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
            HTTPHeadLines once({});
            const auto taken = once.take(bytes);
            auto request = once.takeRequest();
            const HeadOutcome expected{
                once.state(), once.status(),  taken,           request.method,
                request.path, once.version(), request.headers, request.extraLeadingBlanks};
            EXPECT_EQ(readInPieces(bytes, random), expected) << name;
        }
    }
}

TEST(HTTPHeadsCorpus, EveryKeptInputGetsOneAnswerForEachRequest) {
    // One server serves every input; listening on port 0 lets the system pick a free port, which
    // is then returned.
    const auto server = fuzz::headsServer();
    const auto port = server->listen("127.0.0.1", 0);
    // For each input, one answer must come for each request the reference reads whole, and nothing
    // may be served for a request it refuses.
    for (const auto& [name, bytes] : keptInputs("fuzz_http_heads"))
        EXPECT_TRUE(fuzz::runHTTPHeadsInput(bytes, port)) << name;
}

TEST(HTTPRouteCorpus, EveryKeptInputRunsWithoutFault) {
    // Each kept route input is run as the fuzz target runs it; a false result marks that input as
    // failing.
    for (const auto& [name, bytes] : keptInputs("fuzz_http_route"))
        EXPECT_TRUE(fuzz::runHTTPRouteInput(bytes)) << name;
}

} // namespace
} // namespace tandrel
