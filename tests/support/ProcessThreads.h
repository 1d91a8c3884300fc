#pragma once
// How many threads the test process runs now, the calling one included.
#include <filesystem>
#include <iterator>

namespace tandrel::test {

inline long processThreads() {
    std::error_code error;
    return std::distance(std::filesystem::directory_iterator("/proc/self/task", error),
                         std::filesystem::directory_iterator());
}

} // namespace tandrel::test
