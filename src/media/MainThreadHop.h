#pragma once
// How request threads reach model objects: the work is posted to the main queue and the request
// waits for its outcome, for a bounded time. An exception of the work reaches the waiter.
#include "model/foundation/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tandrel {

// Runs `work` on the main thread and answers its result. When the main thread has not started it
// within `startTimeout` the work is withdrawn (it never runs) and the answer is none; work that
// has started is always waited for, so the answer says what happened.
template <class T>
std::optional<T> runOnMainThread(MainQueue& main, std::function<T()> work,
                                 std::chrono::milliseconds startTimeout) {
    struct Hop {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false;
        bool withdrawn = false;
        bool finished = false;
        std::optional<T> result;
        std::exception_ptr failure;
    };
    auto hop = std::make_shared<Hop>();
    main.post([hop, work = std::move(work)] {
        {
            std::lock_guard lock(hop->mutex);
            if (hop->withdrawn)
                return;
            hop->started = true;
        }
        std::optional<T> result;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(hop->mutex);
            hop->result = std::move(result);
            hop->failure = failure;
            hop->finished = true;
        }
        hop->changed.notify_all();
    });
    std::unique_lock lock(hop->mutex);
    if (!hop->changed.wait_for(lock, startTimeout, [&] { return hop->started; })) {
        hop->withdrawn = true;
        return std::nullopt;
    }
    hop->changed.wait(lock, [&] { return hop->finished; });
    if (hop->failure)
        std::rethrow_exception(hop->failure);
    return std::move(hop->result);
}

} // namespace tandrel
