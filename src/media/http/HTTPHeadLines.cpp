/*
 * Reads a request head incrementally, byte by byte, as a state machine. take() handles line ends,
 * CR and forbidden bytes and checks the limits after each byte. takeByte() builds the method,
 * path, version and headers according to the part of the line reached, and endLine() closes that
 * part and decides whether the head has ended. Once the state leaves incomplete, take() reads
 * nothing more until reset().
 */
#include "media/http/HTTPHeadLines.h"

#include "media/http/HTTPControlBytes.h"
#include "media/http/HTTPHeadChecks.h"

#include <boost/beast/http/verb.hpp>

namespace tandrel {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// "HTTP/" digit "." digit
bool isVersion(std::string_view version) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return version.size() == 8 && version.substr(0, 5) == "HTTP/" && digit(version[5]) && version[6] == '.' &&
           digit(version[7]);
}

} // namespace

// Every field goes back to its initial value; without this, take() would stop at once on the next
// head because the state is no longer incomplete.
void HTTPHeadLines::reset() {
    state_ = State::incomplete;
    status_ = 0;
    begun_ = false;
    afterCR_ = false;
    part_ = Part::method;
    lineBytes_ = 0;
    headBytes_ = 0;
    headers_ = 0;
    blanks_ = 0;
    valueBlanks_ = 0;
    request_ = {};
    version_.clear();
}

void HTTPHeadLines::refuse(int status) {
    state_ = State::refused;
    status_ = status;
}

void HTTPHeadLines::endMethod() {
    // A method no reader knows is not one any route serves; refused with the connection closed, a
    // request behind it is read by no one.
    if (request_.method.empty())
        return refuse(400);
    if (boost::beast::http::string_to_verb(request_.method) == boost::beast::http::verb::unknown)
        return refuse(501);
    part_ = Part::target;
}

void HTTPHeadLines::endLine() {
    afterCR_ = false;
    // A line end counts as two bytes even when it is a bare LF, so both endings weigh the same
    // against maximumHeadBytes.
    headBytes_ += 2;
    switch (part_) {
    case Part::name:
        // An empty line where a header name would begin ends the head.
        if (lineBytes_ == 0) {
            state_ = State::complete;
            return;
        }
        return refuse(400); // a name without its colon
    case Part::method:
    case Part::target:
    case Part::query:
        return refuse(400); // a request line cut short
    case Part::version:
        if (!isVersion(version_))
            return refuse(400);
        // A later minor version is spoken as the highest this server knows; another major not at all.
        if (version_[5] != '1')
            return refuse(505);
        // Example: "HTTP/1.5" is kept as "HTTP/1.1", and "HTTP/2.0" was already refused with 505.
        if (version_[7] > '1')
            version_ = "HTTP/1.1";
        break;
    case Part::value: {
        auto& value = request_.headers.back().second;
        // Trailing blanks are dropped: a value read as "b  " has valueBlanks_ 2 and becomes "b".
        value.resize(value.size() - valueBlanks_);
    }
        [[fallthrough]];
    // A header with a colon but an empty value still counts toward maximumHeaderCount.
    case Part::blanks:
        if (++headers_ > limits_.maximumHeaderCount)
            return refuse(431);
        break;
    }
    part_ = Part::name;
    lineBytes_ = 0;
    // Example: 10 headers with bytesPerHeader 100 add 1000 to the bytes counted against the head.
    if (headBytes_ + headers_ * limits_.bytesPerHeader > limits_.maximumHeadBytes)
        refuse(431);
}

void HTTPHeadLines::takeByte(char c) {
    switch (part_) {
    case Part::method:
        if (c == ' ')
            return endMethod();
        if (!isHTTPTokenCharacter(c))
            return refuse(400);
        request_.method += c;
        return;
    case Part::target:
    case Part::query:
        if (c == ' ') {
            if (request_.path.empty() && part_ == Part::target)
                return refuse(400);
            part_ = Part::version;
            return;
        }
        if (c == '\t')
            return refuse(400);
        // The '?' switches the part before the append below, so neither it nor the query reaches
        // the path.
        if (c == '?')
            part_ = Part::query;
        if (part_ == Part::target)
            request_.path += c;
        return;
    case Part::version:
        if (version_.size() == 8)
            return refuse(400); // past its grammar: a blank or more digits
        version_ += c;
        return;
    case Part::name:
        if (c == ':') {
            // lineBytes_ already counts the colon, so a value of 1 means the line began with it.
            if (lineBytes_ == 1)
                return refuse(400); // no name
            part_ = Part::blanks;
            blanks_ = 0;
            request_.extraLeadingBlanks.emplace_back();
            return;
        }
        if (!isHTTPTokenCharacter(c))
            return refuse(400);
        // The first byte of a name opens a new header entry.
        if (lineBytes_ == 1)
            request_.headers.emplace_back();
        request_.headers.back().first += c;
        return;
    case Part::blanks:
        if (isBlank(c)) {
            // The first blank after the colon is dropped; each later one is kept in this header's
            // extraLeadingBlanks entry, which was added at the colon.
            if (blanks_++ > 0)
                request_.extraLeadingBlanks.back() += c;
            return;
        }
        part_ = Part::value;
        valueBlanks_ = 0;
        [[fallthrough]];
    case Part::value:
        valueBlanks_ = isBlank(c) ? valueBlanks_ + 1 : 0;
        request_.headers.back().second += c;
        return;
    }
}

std::size_t HTTPHeadLines::take(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && state_ == State::incomplete) {
        const char c = bytes[at++];
        if (!begun_) {
            // Leading CR and LF bytes are skipped only before the first byte of the request line.
            if (c == '\r' || c == '\n')
                continue; // empty lines before the request line
            begun_ = true;
        }
        // A CR must be followed directly by LF.
        if (afterCR_ && c != '\n') {
            refuse(400);
            break;
        }
        if (c == '\n') {
            endLine();
            continue;
        }
        if (c == '\r') {
            afterCR_ = true;
            continue;
        }
        // A blank at the start of a line is a folded line and is refused.
        if (isHTTPControlByte(c) || (lineBytes_ == 0 && isBlank(c))) {
            refuse(400);
            break;
        }
        ++headBytes_;
        ++lineBytes_;
        takeByte(c);
        if (state_ == State::incomplete &&
            (lineBytes_ > limits_.maximumLineBytes ||
             headBytes_ + headers_ * limits_.bytesPerHeader > limits_.maximumHeadBytes))
            refuse(431);
    }
    // On completion this stops just past the final LF, leaving body bytes unread. Example: "GET /
    // HTTP/1.1\r\n\r\nbody" answers 18.
    return state_ == State::refused ? 0 : at;
}

} // namespace tandrel
