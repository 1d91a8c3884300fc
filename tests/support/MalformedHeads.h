#pragma once
// Heads every server of the programs refuses with exactly one answer and an orderly close, whether
// the head opens its connection or follows a longer request on a kept-alive one (where the server
// has read more before it): NULs wherever they lie and what follows them, request lines that are
// not the strict grammar's, and heads past the limits.
#include "support/RawHTTPClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {

struct MalformedHead {
    std::string name;
    std::string request;
    int status;
};

// The heads, for a server with a route at `path` and a GET a later request may take.
inline std::vector<MalformedHead> malformedHeads(const std::string& path) {
    using namespace std::string_literals;
    const std::string line = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const auto repeated = [](const std::string& header, int count) {
        std::string headers;
        for (int index = 0; index < count; ++index)
            headers += header;
        return headers;
    };
    return {
        {"a NUL pair, then a wrong length and a body",
         "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: a\0\0\r\nContent-Length: +3\r\n\r\nabc"s,
         400},
        {"a NUL pair, then a wrong length", line + "X-A: a\0\0\r\nContent-Length: +3\r\n\r\n"s, 400},
        {"a fold after a NUL pair", line + "X-A: a\0\0\r\n b\r\n\r\n"s, 400},
        {"a NUL and a second version", "GET /a\0HTTP/1.1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"s, 400},
        {"a trailing space", "GET " + path + " HTTP/1.1 \r\nHost: 127.0.0.1\r\n\r\n", 400},
        {"a double space", "GET  " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
        {"a version of two digits", "GET " + path + " HTTP/1.10\r\nHost: 127.0.0.1\r\n\r\n", 400},
        // A request behind one of a method no reader knows is read by no one else.
        {"a method no reader knows", "PGET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 501},
        {"640 headers of 4 bytes", line + repeated("a: b\r\n", 640) + "\r\n", 431},
        {"530 headers of 20 bytes", line + repeated("X-Twenty: 0123456789\r\n", 530) + "\r\n", 431},
        {"300 lines of 100 bytes",
         line + repeated("X-Hundred: " + std::string(89, 'h') + "\r\n", 300) + "\r\n", 431},
        // Chunk framing after the head is refused as it comes, not waited on.
        {"a chunk size of 64 bits set",
         "POST " + path +
             " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n",
         413},
        {"a chunk size, then a control byte and NULs",
         "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             "fffffffffffffff\x0e\0\0\0\0\0\0\0"s,
         400},
        {"a trailer name with a blank",
         "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             "0\r\nBad name",
         400},
        {"a chunk extension of 64 KiB",
         "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3;" +
             std::string(64u << 10, 'e'),
         431},
    };
}

// Sends the head to the server at `port` (behind a longer request when `keptAlive`), then a later
// request on the same connection, and expects one refusal with its status and an orderly close.
inline void expectOneRefusal(std::uint16_t port, const std::string& path, const MalformedHead& head,
                             bool keptAlive) {
    SCOPED_TRACE(head.name + (keptAlive ? ", kept alive" : ""));
    RawHTTPConnection connection("127.0.0.1", port, {}, 5);
    const std::string later = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (keptAlive) {
        ASSERT_TRUE(connection.send(
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-L: " + std::string(8000, 'l') + "\r\n\r\n"));
        ASSERT_TRUE(connection.receive());
    }
    ASSERT_TRUE(connection.send(head.request));
    auto got = connection.receive();
    ASSERT_TRUE(got) << "no answer";
    EXPECT_EQ(got->status, head.status);
    EXPECT_EQ(got->header("Connection"), "close");
    connection.send(later);
    EXPECT_TRUE(connection.closedByPeer()) << "more than one answer, or no orderly close";
}

} // namespace tandrel
