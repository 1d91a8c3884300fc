#pragma once
// How many threads the test process runs now, the calling one included.
#include "support/Eventually.h"

#include <filesystem>
#include <iterator>
#include <thread>

namespace tandrel::test {

inline long processThreads() {
    // A sanitizer starts a helper thread of its own with the first thread the process starts: it
    // is there before the first count.
    [[maybe_unused]] static const bool started = (std::thread([] {}).join(), true);
    std::error_code error;
    return std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                         std::filesystem::directory_iterator());
}

// Whether the process runs `count` threads at most within the usual bound: a thread just joined
// may still be on its way out of the kernel for a moment.
inline bool threadsBackTo(long count) {
    return eventually([count] { return processThreads() <= count; });
}

} // namespace tandrel::test
