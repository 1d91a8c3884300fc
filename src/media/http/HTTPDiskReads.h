#pragma once
// The threads that read the files an engine sends, so that its event loop never waits for a disk:
// a read of a slow or busy disk holds one of these, while the loop's threads go on answering other
// requests. Reads wait in the order given; once stopped (the engine's threads joined), what still
// waits is dropped and nothing more is taken. Shared with what may still hand it work after the engine
// has gone (a turn granted late): that work is dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tandrel {

class HTTPDiskReads {
public:
    explicit HTTPDiskReads(unsigned threads);
    // Stops, as stop() does.
    ~HTTPDiskReads();
    HTTPDiskReads(const HTTPDiskReads&) = delete;
    HTTPDiskReads& operator=(const HTTPDiskReads&) = delete;

    // Runs the read on one of the threads, unless stopped.
    void post(std::function<void()> read);
    // Waits for the reads under way and joins the threads. Only by the owner.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace tandrel
