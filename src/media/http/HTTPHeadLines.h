#pragma once
// The reader of a request head, the only one: it reads each byte once as it arrives, one at a time
// or all at once, at a cost proportional to their number, and takes the request apart on the way
// (its method, target and version, its headers as written), keeping between arrivals only the request
// so far and where it stands in it. Empty lines may come before the request line; a bare LF ends a
// line as CR LF does, as the protocol lets a reader take it. It refuses at once, with 400, the byte
// that breaks the strict grammar (request line: method SP target SP "HTTP/" digit "." digit; header:
// token ":" value), where other readers might take the head another way: a NUL, a control byte, DEL,
// a CR that ends no line, a line that begins with a blank (a folded line), a blank before a colon;
// with 501 a method the protocol's parser does not know; and, with 431, a line, a count of headers
// or a head past its limits.
#include "media/http/HTTPRequest.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tandrel {

struct HTTPHeadLimits {
    std::size_t maximumHeadBytes = 32u << 10; // through the empty line that ends the head
    std::size_t maximumLineBytes = 8u << 10;  // each line, without its end
    std::size_t maximumHeaderCount = 400;
    // Each header also counts this much against the head's bytes: the record the request keeps of it.
    std::size_t bytesPerHeader = 0;
};

class HTTPHeadLines {
public:
    enum class State { incomplete, complete, refused };

    explicit HTTPHeadLines(HTTPHeadLimits limits) : limits_(limits) {}

    // Takes bytes of the head from the front of `bytes` and answers how many: all of them while the
    // head goes on, up to its end once it has come, and none after a refusal.
    std::size_t take(std::string_view bytes);
    State state() const { return state_; }
    int status() const { return status_; } // refused: 400, 431 or 501
    // Whether a byte of the request line has come.
    bool begun() const { return begun_; }
    // The request the head makes (method, path without the query, headers as written), and its
    // version ("HTTP/1.1"); whole once complete.
    HTTPRequest takeRequest() { return std::move(request_); }
    const std::string& version() const { return version_; }
    // For the next head on the connection.
    void reset();

private:
    // Where the current line stands.
    enum class Part { method, target, query, version, name, blanks, value };

    void refuse(int status);
    void endLine();
    void takeByte(char c);
    void endMethod();

    const HTTPHeadLimits limits_;
    State state_ = State::incomplete;
    int status_ = 0;
    bool begun_ = false;
    bool afterCR_ = false;
    Part part_ = Part::method;
    std::size_t lineBytes_ = 0;
    std::size_t headBytes_ = 0;   // as counted against the limit: each line with CR LF
    std::size_t headers_ = 0;     // header lines ended
    std::size_t blanks_ = 0;      // after the current header's colon
    std::size_t valueBlanks_ = 0; // at the current value's end so far, dropped unless more follows
    HTTPRequest request_;
    std::string version_;
};

} // namespace tandrel
