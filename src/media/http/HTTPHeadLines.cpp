#include "media/http/HTTPHeadLines.h"

#include "media/http/HTTPControlBytes.h"

namespace tandrel {

void HTTPHeadLines::reset() {
    state_ = State::incomplete;
    status_ = 0;
    begun_ = false;
    requestLine_ = true;
    afterCR_ = false;
    lineBytes_ = 0;
    headers_ = 0;
    head_.clear();
}

void HTTPHeadLines::refuse(int status) {
    state_ = State::refused;
    status_ = status;
}

namespace {
// Whether the request line ends in a version ("HTTP/1.1"): one without is a request of the protocol's
// first form, which has no headers to wait for.
bool endsInVersion(std::string_view line) {
    constexpr std::string_view prefix = " HTTP/";
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    return line.size() > prefix.size() + 3 &&
           line.substr(line.size() - prefix.size() - 3, prefix.size()) == prefix &&
           isDigit(line[line.size() - 3]) && line[line.size() - 2] == '.' && isDigit(line.back());
}
} // namespace

void HTTPHeadLines::endLine() {
    afterCR_ = false;
    if (requestLine_ && !endsInVersion(head_))
        return refuse(400);
    head_ += "\r\n";
    if (lineBytes_ == 0 && !requestLine_) {
        state_ = State::complete;
        return;
    }
    if (!requestLine_ && ++headers_ > limits_.maximumHeaderCount)
        return refuse(431);
    requestLine_ = false;
    lineBytes_ = 0;
    if (head_.size() + headers_ * limits_.bytesPerHeader > limits_.maximumHeadBytes)
        refuse(431);
}

std::size_t HTTPHeadLines::take(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && state_ == State::incomplete) {
        const char c = bytes[at++];
        if (!begun_) {
            if (c == '\r' || c == '\n')
                continue; // empty lines before the request line
            begun_ = true;
        }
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
        if (isHTTPControlByte(c) || (lineBytes_ == 0 && (c == ' ' || c == '\t'))) {
            refuse(400);
            break;
        }
        head_ += c;
        if (++lineBytes_ > limits_.maximumLineBytes ||
            head_.size() + headers_ * limits_.bytesPerHeader > limits_.maximumHeadBytes)
            refuse(431);
    }
    return state_ == State::refused ? 0 : at;
}

} // namespace tandrel
