#pragma once
// The lines of a request head as its bytes arrive, one byte at a time or all at once, at a cost
// proportional to their number: what it keeps between arrivals is the head so far and where it
// stands in its current line. It finds the head's end and hands the head on with every line ended
// by CR LF (a bare LF ends a line too, as the protocol lets a reader take it), past the empty lines
// that may come before the request line. It refuses at once what no line of a head may hold and what
// the head parser would take another way: a NUL, a control byte, DEL, a CR that ends no line, a line
// that begins with a blank (a folded line); and, with 431, a line, a count of headers or a head past
// its limits.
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
    int status() const { return status_; } // refused: 400 or 431
    // Whether a byte of the request line has come.
    bool begun() const { return begun_; }
    // The head taken, with its lines ended by CR LF; whole once complete.
    const std::string& head() const { return head_; }
    // For the next head on the connection.
    void reset();

private:
    void refuse(int status);
    void endLine();

    const HTTPHeadLimits limits_;
    State state_ = State::incomplete;
    int status_ = 0;
    bool begun_ = false;
    bool requestLine_ = true;
    bool afterCR_ = false;
    std::size_t lineBytes_ = 0;
    std::size_t headers_ = 0;
    std::string head_;
};

} // namespace tandrel
