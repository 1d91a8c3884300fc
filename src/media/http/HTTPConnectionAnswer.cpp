// A connection's answers: each written whole, in the order its requests came, at once or, for a route
// that answers later, when the answer is given (from any thread; written on the connection's strand).
// An answer that closes the connection (a refusal, or one asked to) shuts the write side once written;
// what the client still sends is read and dropped until it closes (or its time runs out), so that the
// answers before reach it whole.

#include "media/http/HTTPConnection.h"

#include "media/http/HTTPAnswerHead.h"
#include "media/http/HTTPBlanks.h"
#include "media/http/HTTPDescriptorShare.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

namespace tandrel {

namespace {

// A file body up to this size that the system has in its cache goes with its head, in one send.
constexpr std::uint64_t inlineFileBytes = 16u << 10;

// Whether the comma-separated lists (of every Connection field, which together make one list) name
// the option.
bool namesOption(const std::vector<std::string>& lists, std::string_view option) {
    for (std::string_view rest : lists) {
        while (!rest.empty()) {
            const auto comma = std::min(rest.find(','), rest.size());
            if (equalsIgnoringCase(withoutHTTPBlanks(rest.substr(0, comma)), option))
                return true;
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
    }
    return false;
}

bool hasNoBody(int status) {
    return status < 200 || status == 204 || status == 304;
}

} // namespace

void HTTPConnection::answerLater(const HTTPReply::Later& start) {
    pending_ = std::make_shared<HTTPPendingAnswer>(
        [weak = weak_from_this(), gate = shared_.gate](HTTPPendingAnswer&) {
            gate->post(weak, &HTTPConnection::laterAnswerGiven);
        },
        [gate = shared_.gate](Clock::time_point deadline) { gate->due(deadline); });
    {
        std::lock_guard lock(shared_.pendingMutex);
        shared_.pending.push_back(pending_);
    }
    setWaiting(true);
    try {
        start(pending_);
    } catch (...) {
        pending_->answer(HTTPResponse(500));
    }
    advance(); // reads ahead: a client that resets is let go at once
}

void HTTPConnection::laterAnswerGiven() {
    if (phase_ == Phase::closed || !pending_)
        return;
    auto pending = std::move(pending_);
    {
        std::lock_guard lock(shared_.pendingMutex);
        std::erase(shared_.pending, pending);
    }
    setWaiting(false);
    auto response = pending->takeResponse();
    if (!response)
        return close();
    respond(std::move(*response));
}

void HTTPConnection::respond(HTTPResponse response, bool refusal) {
    phase_ = Phase::answering;
    // A place granted to a file answer is its alone: let go unless this answer sends the file.
    auto granted = std::move(grantedPlace_);
    // A header that cannot be written as it stands is the route's fault, as a route that throws is.
    if (!writableHeaders(response))
        response = HTTPResponse(500);
    const bool http10 = version_ == "HTTP/1.0";
    const auto asked = request_.headerValues("Connection");
    closeAfter_ = refusal || namesOption({response.header("Connection").value_or("")}, "close") ||
                  namesOption(asked, "close") || (http10 && !namesOption(asked, "keep-alive"));
    if (closeAfter_)
        response.setHeader("Connection", "close");
    else if (http10)
        response.setHeader("Connection", "keep-alive");
    heldUntilSent_ = std::move(response.heldUntilSent);
    const bool headOnly = request_.isHead() || hasNoBody(response.status);
    std::optional<std::uint64_t> length;
    if (!hasNoBody(response.status))
        length = response.file ? response.file->length : response.body.size();
    std::string bytes = answerHead(response, length);
    if (!headOnly && !response.file)
        bytes += response.body;
    const HTTPFileBody* file = headOnly || !response.file ? nullptr : &*response.file;
    if (file && file->length <= inlineFileBytes &&
        appendCachedFileBytes(bytes, file->descriptor, file->offset, file->length)) {
        // Its bytes go with the head: the file is let go before they are sent, not after the client
        // has them.
        file = nullptr;
        response.file.reset();
    }
    if (file) {
        auto place = granted ? std::move(granted) : HTTPDescriptorShare::processWide().files().take(address_);
        if (!place) {
            // A file opened for this answer alone stays open while it waits: with no descriptor left
            // for that, it comes back. A file shared by the route's answers is opened only once granted.
            std::shared_ptr<const void> fileHeld;
            if (file->takeOver && !(fileHeld = HTTPDescriptorShare::processWide().holdWaitingFile())) {
                response.file.reset();
                return respond(HTTPResponse::unavailable(), refusal);
            }
            response.heldUntilSent = std::move(heldUntilSent_);
            return waitForFilePlace(std::move(response), std::move(fileHeld));
        }
        if (!openFile(*file, std::move(place))) // no descriptor for the file now: worth a retry
            return respond(HTTPResponse::unavailable(), refusal);
    }
    shared_.deadlines.answerStarted(watch_, Clock::now(), sent_);
    if (!transfer_)
        return write(std::move(bytes), [this] { finished(); });
    sent_ += file->length;
    write(std::move(bytes), [this] { sendFile(); });
    if (phase_ == Phase::answering)
        advance(); // reads ahead while the answer goes
}

void HTTPConnection::write(std::string bytes, std::function<void()> then) {
    out_ = std::move(bytes);
    sent_ += out_.size();
    // Most answers go whole at once: sent here, they go on without a round through the loop.
    boost::system::error_code error;
    const std::size_t sent = socket_.write_some(boost::asio::buffer(out_), error);
    if (error && error != boost::asio::error::would_block && error != boost::asio::error::try_again &&
        error != boost::asio::error::interrupted)
        return close();
    if (!error && sent == out_.size()) {
        out_.clear();
        return then();
    }
    boost::asio::async_write(socket_, boost::asio::buffer(out_) + (error ? 0 : sent),
                             onCompletion([then = std::move(then)](HTTPConnection& self) {
                                 self.out_.clear();
                                 then();
                             }));
}

void HTTPConnection::finished() {
    heldUntilSent_.reset();
    shared_.deadlines.requestFinished(watch_, Clock::now(), closeAfter_);
    reader_.reset();
    body_.reset();
    request_ = {};
    if (closeAfter_) {
        // Owes nothing more: it drops what its client still sends for the closing time at most, and
        // gives way to a newcomer meanwhile.
        boost::system::error_code ignored;
        socket_.shutdown(HTTPSocket::shutdown_send, ignored);
        phase_ = Phase::draining;
        listAs(&shared_.idle);
        return advance();
    }
    version_.clear();
    enterHead();
    // A request behind this one is read in a round of its own: the one just answered may still be on
    // the stack below (its answer written at once), with what it holds.
    if (!unread().empty()) {
        boost::asio::post(socket_.get_executor(), [self = shared_from_this()] { self->advance(); });
        return;
    }
    advance();
}

} // namespace tandrel
