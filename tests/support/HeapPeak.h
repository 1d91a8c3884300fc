#pragma once
// The most memory the process's allocator had handed out and not taken back while a peak was
// watched: what the program holds, without what the allocator keeps for itself. Under a sanitizer
// that is the sanitizer's own count, which leaves out its quarantine of freed blocks, its shadow and
// its stacks for returned frames; the process's resident memory counts all of them, so it cannot
// bound what the program holds there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TANDREL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TANDREL_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(TANDREL_SANITIZER_ALLOCATOR)
// The sanitizers' runtime's own count (declared here: not every compiler ships its header).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tandrel {

inline std::size_t heapInUseBytes() {
#if defined(TANDREL_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Samples the heap in use every millisecond from construction until `most` is asked.
class HeapPeak {
public:
    HeapPeak()
        : sampler_([this] {
              while (!stopping_) {
                  peak_ = std::max(peak_.load(), heapInUseBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~HeapPeak() { stop(); }
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    std::size_t most() {
        stop();
        return std::max(peak_.load(), heapInUseBytes());
    }

private:
    void stop() {
        stopping_ = true;
        if (sampler_.joinable())
            sampler_.join();
    }

    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> peak_{heapInUseBytes()};
    std::thread sampler_;
};

} // namespace tandrel
