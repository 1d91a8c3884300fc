// A connection's request coming in: its head read by HTTPHeadLines as it arrives, its body by
// HTTPRequestReader into memory the budget of bodies allows, then handed to its route. What the engine
// refuses (a head or body past its limits, a body cut off to make room for a faster one) gets one answer
// that closes the connection.

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPHeadChecks.h"

#include <cstdlib>

namespace tandrel {

namespace {

// The body length the head declares (checked as plain digits already).
std::optional<std::uint64_t> declaredLength(const HTTPRequest& request) {
    auto length = request.header("Content-Length");
    if (!length)
        return std::nullopt;
    return std::strtoull(length->c_str(), nullptr, 10);
}

// Checks of the head beyond its grammar; none when it passes. An absolute target is taken apart once
// the head is found sound: its Host fields are checked as the client sent them (two are refused, as
// with a path), not as the target replaces them.
std::optional<int> refusalOfHead(HTTPRequest& request, std::string_view version,
                                 const HTTPServerLimits& limits) {
    if (auto status = malformedHeadStatus(request, version))
        return status;
    if (!takeAbsoluteTarget(request))
        return 400;
    if (auto declared = declaredLength(request)) {
        if (*declared > limits.maximumBodyBytes)
            return 413;
        // Only what can never fit is refused at once: slower bodies may give way to this one.
        if (*declared >= limits.bodyBudget->capacity())
            return 503;
    }
    return std::nullopt;
}

} // namespace

void HTTPConnection::enterHead() {
    phase_ = Phase::head;
    headBegun_ = false;
    lines_.reset();
    // Listed before it counts as waiting, so that whoever sees it waiting sees it listed too.
    if (unread().empty())
        listAs(headWaitList());
    setWaiting(true);
}

void HTTPConnection::readHead() {
    for (;;) {
        const auto rest = unread();
        if (rest.empty()) {
            // A connection waiting for its head holds its place doing nothing: one whose head is
            // trickled a byte now and then makes room for a newcomer as an idle connection does (told to
            // come back), however recent its last bytes.
            listAs(headWaitList());
            return awaitBytes();
        }
        consume(lines_.take(rest));
        if (!headBegun_ && lines_.begun()) {
            headBegun_ = true;
            shared_.deadlines.requestLineArrived(watch_, Clock::now());
            if (listedIn_)
                listAs(headWaitList());
        }
        if (lines_.state() == HTTPHeadLines::State::refused)
            return refuse(lines_.status());
        if (lines_.state() == HTTPHeadLines::State::complete)
            return headTaken();
    }
}

void HTTPConnection::headTaken() {
    listAs(nullptr);
    setWaiting(false);
    request_ = lines_.takeRequest();
    version_ = lines_.version();
    lines_.reset();
    request_.remoteAddress = address_;
    request_.remotePort = port_;
    if (auto refusal = refusalOfHead(request_, version_, shared_.limits))
        return refuse(*refusal);
    const auto framing = HTTPRequestReader::framingOf(request_);
    const bool bodyFollows = framing.chunked || framing.length > 0;
    shared_.deadlines.headArrived(watch_, bodyFollows, Clock::now());
    if (!bodyFollows)
        return dispatch();
    reader_ = std::make_unique<HTTPRequestReader>(shared_.limits.maximumBodyBytes,
                                                  shared_.limits.maximumHeaderLineBytes, framing);
    body_ = std::make_unique<HTTPRequestBody>(shared_.limits.bodyBudget);
    arrival_.emplace(
        shared_.arrivals,
        [weak = weak_from_this(), gate = shared_.gate] { gate->post(weak, &HTTPConnection::bodyCutOff); },
        Clock::now());
    phase_ = Phase::body;
    // A client that waits to be told to send its body is told, unless it has sent some already.
    const auto expectation = request_.header("Expect");
    if (expectation && equalsIgnoringCase(*expectation, "100-continue") && version_ == "HTTP/1.1" &&
        unread().empty()) {
        phase_ = Phase::continuing;
        return write("HTTP/1.1 100 Continue\r\n\r\n", [this] {
            phase_ = Phase::body;
            advance();
        });
    }
    readBody();
}

int HTTPConnection::receive(std::string_view bytes) {
    const auto bound = shared_.limits.maximumBodyBytes;
    auto outcome = body_->append(bytes, bound);
    if (outcome == HTTPRequestBody::Append::overBudget) {
        // Slower bodies give way to this one, counting what it has just brought; the memory of those
        // cut off before counts as room until their connections have closed.
        arrival_->progressed(body_->size() + bytes.size(), body_->held());
        const std::size_t needed = body_->shortfall();
        std::size_t room = arrival_->roomBeingMade();
        if (room < needed)
            room += arrival_->makeRoom(needed - room, Clock::now());
        if (room >= needed)
            outcome = body_->append(bytes, bound, room);
    }
    arrival_->progressed(body_->size(), body_->held());
    switch (outcome) {
    case HTTPRequestBody::Append::taken:
        return 0;
    case HTTPRequestBody::Append::tooLarge:
        return 413;
    case HTTPRequestBody::Append::overBudget:
        return 503;
    }
    return 500;
}

void HTTPConnection::bodyCutOff() {
    if (phase_ == Phase::body)
        readBody();
}

void HTTPConnection::readBody() {
    // A body cut off to make room for a faster one is told, as one the budget has no room for is, to
    // come back; the answer closes the connection.
    if (arrival_->isCutOff())
        return refuse(503);
    const auto progress =
        reader_->readBody(unread(), [this](std::string_view bytes) { return receive(bytes); });
    consume(progress.taken);
    if (progress.status != 0)
        return refuse(progress.status);
    if (!reader_->done())
        return awaitBytes();
    shared_.deadlines.bodyReceived(watch_);
    arrival_.reset();
    request_.body = body_->contents();
    dispatch();
    // The handler has what it needs of it, or keeps it.
    request_.body = {};
    if (body_)
        body_->release();
}

void HTTPConnection::dispatch() {
    phase_ = Phase::answering;
    std::optional<HTTPRouter::Match> match;
    try {
        if (auto refused = shared_.router.refusal(request_))
            return respond(std::move(*refused));
        match = shared_.router.match(request_.path);
    } catch (...) {
        return respond(HTTPResponse(500));
    }
    if (!match)
        return respond(HTTPResponse(404));
    request_.parameters = std::move(match->parameters);
    std::optional<HTTPReply> reply;
    try {
        reply = (*match->handler)(request_);
    } catch (...) {
        return respond(HTTPResponse(500));
    }
    if (auto* response = std::get_if<HTTPResponse>(&reply->content))
        return respond(std::move(*response));
    answerLater(std::get<HTTPReply::Later>(reply->content));
}

void HTTPConnection::refuse(int status) {
    listAs(nullptr);
    arrival_.reset();
    if (body_)
        body_->release();
    setWaiting(false);
    // No room now (for a body) is worth a retry, and says when.
    respond(status == 503 ? HTTPResponse::unavailable() : HTTPResponse(status), true);
}

} // namespace tandrel
