#pragma once
// Where the endpoint encodes and sends: a background thread, so the main thread never compresses
// or waits for a socket. Bounded: a send that finds the queue full is dropped with a log entry.
// Sends keep their order.
#include "model/foundation/TimerHandle.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace tandrel {

class SendQueue {
public:
    enum class Mode {
        background,
        // On the calling thread before submit returns (tests).
        callingThread,
    };

    SendQueue(Mode mode, std::size_t capacity);
    // Discards the sends not yet started and waits for the running one.
    ~SendQueue();
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // False when the queue is full and the task dropped.
    bool submit(Task task);

private:
    void run();

    const Mode mode_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace tandrel
