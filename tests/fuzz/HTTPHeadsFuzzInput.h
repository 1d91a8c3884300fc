#pragma once
// One fuzz input for the HTTP engine's reading of requests, set against a strict reference reader
// (http-parser): the first byte picks how the bytes are sent (whole, in small pieces, with a valid
// request pipelined behind them, behind a longer request on a kept-alive connection, with one byte
// sent as TCP urgent data, or with what follows the first head, its body, in a later segment on a
// kept-alive connection and a request behind it), the rest are sent as they are. Each request the
// reference reads whole gets exactly one answer (interim answers such as "100 Continue" aside), an
// answer that closes the connection has nothing after it, and nothing from where the reference
// refuses on is served (the engine may answer a request it takes and the reference does not, such as
// one of a method unknown to the reference, but not with a success). An input that took longer to send
// than the engine gives a head may rightly go unanswered: the deadline is the engine's, not the
// machine's speed.
#include "media/http/HTTPServer.h"
#include "support/RawHTTPClient.h"

#include <http_parser.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::fuzz {

// What the reference makes of the bytes: the requests it read whole, and whether it refused what
// follows them.
struct ReferenceReading {
    int whole = 0;
    bool refused = false;
};

inline ReferenceReading referenceReading(std::string_view bytes) {
    ReferenceReading reading;
    http_parser parser;
    http_parser_init(&parser, HTTP_REQUEST);
    parser.data = &reading;
    http_parser_settings settings;
    http_parser_settings_init(&settings);
    settings.on_message_complete = [](http_parser* parser) {
        ++static_cast<ReferenceReading*>(parser->data)->whole;
        return 0;
    };
    http_parser_execute(&parser, &settings, bytes.data(), bytes.size());
    reading.refused = HTTP_PARSER_ERRNO(&parser) != HPE_OK;
    return reading;
}

// The engine's limits for the inputs: short deadlines so that a head or body that never ends is cut
// soon.
inline HTTPServerLimits headsServerLimits() {
    HTTPServerLimits limits;
    // One client makes every connection, and those of inputs before may not all have closed yet.
    limits.connectionsPerAddress = limits.maximumConnections;
    limits.headTimeout = std::chrono::milliseconds(1000);
    limits.idleTimeout = std::chrono::seconds(1);
    limits.rateWindow = std::chrono::milliseconds(300);
    limits.minimumBodyRate = 1;
    return limits;
}

// The engine the inputs go to; it listens on loopback.
inline std::unique_ptr<HTTPServer> headsServer() {
    HTTPRouter router;
    router.add("/echo/:text", [](const HTTPRequest& request) -> HTTPReply {
        const bool known = request.method == "GET" || request.method == "POST";
        return HTTPResponse(known ? 200 : 405, "text/plain", known ? request.parameter("text") : "");
    });
    return std::make_unique<HTTPServer>(std::move(router), headsServerLimits());
}

// Says on stderr how the engine's answers differed from the reference's reading; answers false.
inline bool differed(const char* how, int mode, const ReferenceReading& reference, std::size_t answers,
                     int lastStatus) {
    std::fprintf(stderr,
                 "fuzz_http_heads: %s (mode %d; the reference read %d request(s) whole%s; %zu answer(s)%s)\n",
                 how, mode, reference.whole, reference.refused ? " and refused what follows" : "", answers,
                 lastStatus != 0 ? (", the last " + std::to_string(lastStatus)).c_str() : "");
    return false;
}

// Sends the input to the server of headsServer() listening at `port`.
inline bool runHTTPHeadsInput(std::span<const std::uint8_t> input, std::uint16_t port) {
    enum Mode { whole, pieces, pipelined, keptAlive, urgent, lateBody };
    if (input.empty())
        return true;
    // A first byte not divisible by four picks as it always did; the others pick among the rest.
    constexpr Mode others[] = {whole, urgent, lateBody};
    const auto mode = input[0] % 4 != 0 ? static_cast<Mode>(input[0] % 4) : others[input[0] / 4 % 3];
    const std::string head(reinterpret_cast<const char*>(input.data()) + 1, input.size() - 1);
    const bool behind = mode == pipelined || mode == lateBody;
    const std::string sent = head + (behind ? "GET /echo/behind HTTP/1.1\r\nHost: h\r\n\r\n" : "");
    const auto reference = referenceReading(sent);
    const auto began = std::chrono::steady_clock::now();

    RawHTTPConnection connection("127.0.0.1", port, {}, 3);
    const int one = 1;
    ::setsockopt(connection.socket(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (mode == keptAlive || mode == lateBody) {
        connection.send("GET /echo/longer HTTP/1.1\r\nHost: h\r\nX-L: " + std::string(6000, 'l') +
                        "\r\n\r\n");
        auto first = connection.receive();
        if (!first || first->status != 200)
            return differed("the longer request before the input was not served", mode, reference, 0,
                            first ? first->status : 0);
    }
    if (mode == pieces) {
        const std::size_t piece = 1 + input[0] / 4 % 8;
        for (std::size_t at = 0; at < sent.size(); at += piece)
            connection.send(std::string_view(sent).substr(at, piece));
    } else if (mode == urgent && !sent.empty()) {
        const std::size_t at = input.back() * 7u % sent.size();
        connection.send(std::string_view(sent).substr(0, at));
        ::send(connection.socket(), sent.data() + at, 1, MSG_OOB | MSG_NOSIGNAL);
        connection.send(std::string_view(sent).substr(at + 1));
    } else if (mode == lateBody) {
        const auto headEnd = std::min(sent.find("\r\n\r\n"), sent.size());
        const auto split = std::min(headEnd + 4, sent.size());
        connection.send(std::string_view(sent).substr(0, split));
        // The body in a later segment: the head is answered first, or read alone.
        pollfd answered{connection.socket(), POLLIN, 0};
        ::poll(&answered, 1, 20);
        connection.send(std::string_view(sent).substr(split));
    } else {
        connection.send(sent);
    }
    const bool withinDeadline = std::chrono::steady_clock::now() - began < headsServerLimits().headTimeout;

    // The answers, until the connection ends, or none more comes: past the requests read whole, a
    // moment is given for one more (a refusal, or an answer too many).
    std::vector<RawHTTPResponse> answers;
    const auto expected = static_cast<std::size_t>(reference.whole);
    for (;;) {
        if (answers.size() > expected) {
            pollfd more{connection.socket(), POLLIN, 0};
            if (::poll(&more, 1, 50) != 1)
                break;
        }
        auto answer = connection.receive();
        if (!answer)
            break;
        if (answer->status >= 200) // an interim answer ("100 Continue") is no answer to the request
            answers.push_back(std::move(*answer));
    }
    // Past the empty lines a request line may follow, and its own line.
    const auto start = head.find_first_not_of("\r\n");
    const auto rest = std::string_view(head).substr(std::min(head.find('\n', start), head.size()));
    const bool headEnded = start != std::string::npos && (rest.find("\n\r\n") != std::string_view::npos ||
                                                          rest.find("\n\n") != std::string_view::npos);
    const auto fail = [&](const char* how) {
        return differed(how, mode, reference, answers.size(), answers.empty() ? 0 : answers.back().status);
    };
    for (std::size_t index = 0; index < answers.size(); ++index) {
        const auto& answer = answers[index];
        const bool served = answer.status >= 200 && answer.status < 300;
        const bool ends = answer.header("Connection") == "close";
        if (index >= expected && served)
            return fail("served what the reference refused or did not read whole");
        if (ends && index + 1 < answers.size())
            return fail("an answer after the one that closed the connection");
    }
    const bool ended = !answers.empty() && answers.back().header("Connection") == "close";
    if (answers.size() < expected && !ended && withinDeadline)
        return fail("a request read whole went unanswered");
    // A head the reference refuses, whose end has come, gets its refusal.
    if (expected == 0 && reference.refused && headEnded && answers.empty() && withinDeadline)
        return fail("a head the reference refused went unanswered");
    return true;
}

} // namespace tandrel::fuzz
