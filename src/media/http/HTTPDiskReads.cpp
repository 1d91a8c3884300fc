/*
 * Runs posted reads on a fixed set of threads, at least one, which take them in order from one
 * queue under a mutex and condition variable.
 */
#include "media/http/HTTPDiskReads.h"

#include <algorithm>

namespace tandrel {

HTTPDiskReads::HTTPDiskReads(unsigned threads) {
    for (unsigned index = 0; index < std::max(1u, threads); ++index)
        threads_.emplace_back([this] { run(); });
}

HTTPDiskReads::~HTTPDiskReads() {
    stop();
}

void HTTPDiskReads::post(std::function<void()> read) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        waiting_.push_back(std::move(read));
    }
    changed_.notify_one();
}

void HTTPDiskReads::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // What still waits is destroyed only as this returns, off the lock and after the threads
        // are joined.
        dropped.swap(waiting_);
    }
    changed_.notify_all();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
}

void HTTPDiskReads::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_)
            return;
        auto read = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        // Runs unlocked, so other threads take and post reads meanwhile.
        read();
        read = nullptr; // what it held goes here, off the lock
        lock.lock();
    }
}

} // namespace tandrel
