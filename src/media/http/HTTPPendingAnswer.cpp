/*
 * Settles an answer once, under a mutex, as answered or abandoned; each callback is taken out
 * under the lock and called after it is released, so a callback may call back into the object.
 * answer hands the response to the engine's deliver, which reads it with takeResponse; abandon
 * runs the onAbandoned callback; the engine polls deadline and takeExpired for setDeadline's
 * callback.
 */
#include "media/http/HTTPPendingAnswer.h"

namespace tandrel {

HTTPPendingAnswer::HTTPPendingAnswer(Deliver deliver, Due due)
    : deliver_(std::move(deliver)), due_(std::move(due)) {}

bool HTTPPendingAnswer::answer(HTTPResponse response) {
    Deliver deliver;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::waiting)
            return false;
        state_ = State::answered;
        response_ = std::move(response);
        // Moving the callbacks out runs deliver once and drops the deadline and abandon callbacks
        // with what they capture.
        deliver = std::move(deliver_);
        expired_ = nullptr;
        abandoned_ = nullptr;
    }
    deliver(*this);
    return true;
}

bool HTTPPendingAnswer::abandon() {
    std::function<void()> abandoned;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::waiting)
            return false;
        state_ = State::abandoned;
        abandoned = std::move(abandoned_);
        expired_ = nullptr;
    }
    // Nobody waits for what it would say: a callback that throws has nothing to tell either.
    if (abandoned) {
        try {
            abandoned();
        } catch (...) {
        }
    }
    return true;
}

void HTTPPendingAnswer::onAbandoned(std::function<void()> abandoned) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::waiting) {
            abandoned_ = std::move(abandoned);
            return;
        }
        if (state_ == State::answered)
            return;
    }
    // Already abandoned: the callback runs at once, on the caller's thread.
    abandoned();
}

void HTTPPendingAnswer::setDeadline(std::chrono::milliseconds timeout, std::function<void()> expired) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::waiting)
            return;
        deadline_ = deadline;
        expired_ = std::move(expired);
    }
    if (due_)
        due_(deadline);
}

std::optional<std::chrono::steady_clock::time_point> HTTPPendingAnswer::deadline() const {
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting)
        return std::nullopt;
    return deadline_;
}

std::function<void()> HTTPPendingAnswer::takeExpired(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting || !deadline_ || now < *deadline_)
        return nullptr;
    // Clearing the deadline hands the callback out once; the answer still waits, so the callback
    // may answer it.
    deadline_.reset();
    return std::exchange(expired_, nullptr);
}

std::optional<HTTPResponse> HTTPPendingAnswer::takeResponse() {
    std::lock_guard lock(mutex_);
    if (state_ != State::answered)
        return std::nullopt;
    // Moves the response out: a later call gets what is left of it.
    return std::move(response_);
}

} // namespace tandrel
