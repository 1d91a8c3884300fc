#pragma once
// The answer a handler owes to a waiting connection. Any thread may give it; the first of an answer,
// the client going and the server stopping wins, and what comes later is ignored.
#include "media/http/HTTPResponse.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace tandrel {

class HTTPPendingAnswer {
public:
    using Deliver = std::function<void(HTTPPendingAnswer&)>;
    using Due = std::function<void(std::chrono::steady_clock::time_point)>;

    // `deliver` is the engine's: it hands the answer (or the news that none will come) to the
    // connection, once. `due`, the engine's too, is told the deadline as it is set.
    explicit HTTPPendingAnswer(Deliver deliver, Due due = {});
    HTTPPendingAnswer(const HTTPPendingAnswer&) = delete;
    HTTPPendingAnswer& operator=(const HTTPPendingAnswer&) = delete;

    // Sends `response`; false when the connection no longer waits for it (then the response is
    // dropped, with whatever it holds).
    bool answer(HTTPResponse response);

    // Called once (on the thread that notices) when the answer will never be sent: the client went
    // or the server stopped. Called at once when that has happened already.
    void onAbandoned(std::function<void()> abandoned);

    // Called once, on the engine's timer thread, when no answer was given within `timeout` of this
    // call; it may answer. Resolution is a tenth of a second or so.
    void setDeadline(std::chrono::milliseconds timeout, std::function<void()> expired);

    // For the engine.
    // Settles the answer as never coming; false when it was settled already.
    bool abandon();
    // The deadline's callback, when it has expired by `now` and nothing settled the answer yet.
    std::function<void()> takeExpired(std::chrono::steady_clock::time_point now);
    // The deadline still to come, if any.
    std::optional<std::chrono::steady_clock::time_point> deadline() const;
    // The answer given; none when the answer was abandoned.
    std::optional<HTTPResponse> takeResponse();

private:
    enum class State { waiting, answered, abandoned };

    mutable std::mutex mutex_;
    State state_ = State::waiting;
    HTTPResponse response_;
    Deliver deliver_;
    const Due due_;
    std::function<void()> abandoned_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::function<void()> expired_;
};

} // namespace tandrel
