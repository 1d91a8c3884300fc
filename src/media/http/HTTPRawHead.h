#pragma once
// A request head read from the bytes the client sent, before libmicrohttpd reads any of them: the
// engine decides on these bytes alone whether the head is taken, so no reader behind it can take it
// another way. The grammar is the protocol's strict one: one space between the request line's parts,
// a version of one digit each side of the dot, tokens for methods and header names, no folded lines,
// no control characters (NUL, a bare CR) anywhere, a body length of plain digits. Empty lines before
// the request line are passed over, and a line may end in a bare LF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tandrel {

struct HTTPHeadLimits {
    std::size_t maximumHeadBytes = 32u << 10; // through the empty line that ends the head
    std::size_t maximumLineBytes = 8u << 10;  // each line, without its end
    std::size_t maximumHeaderCount = 1000;
    // What a connection can hold of a head: its bytes and, for each header, this much more.
    std::size_t memoryBytes = SIZE_MAX;
    std::size_t memoryPerHeader = 0;
};

struct HTTPRawHeadReading {
    enum class State { incomplete, complete, refused };
    State state = State::incomplete;
    int status = 0;         // refused: 400 (malformed) or 431 (past a limit)
    std::size_t length = 0; // complete: the bytes through the empty line that ends the head
    // Complete: what follows the head before the next request, when the head says (0 without a body);
    // none when a transfer coding frames the body.
    std::optional<std::uint64_t> bodyLength;
};

// Reads the head at the start of `bytes`: refused as soon as what has come is malformed or past a
// limit, incomplete while its end has not come.
HTTPRawHeadReading readRawHead(std::string_view bytes, const HTTPHeadLimits& limits);

struct HTTPRawHeader {
    std::string_view name;
    std::string_view value; // without the blanks around it
    // The blanks before the value beyond the first.
    std::string_view extraLeadingBlanks;
};

// The status that refuses a chunked body by what has come of it (400 for malformed framing, 431 for a
// chunk line past the line limit), 0 while nothing is wrong with it so far. Each chunk line is a size
// in hex with optional extensions, ended by CR LF; each chunk's data is followed by CR LF; the trailer
// lines after the last chunk are header lines.
int chunkedBodyStatus(std::string_view body, const HTTPHeadLimits& limits);

// The header lines of a head readRawHead has read as complete, in the order sent.
std::vector<HTTPRawHeader> rawHeadersOf(std::string_view head);

} // namespace tandrel
