#include "app/ThreadsLeft.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tandrel {

namespace {

std::vector<std::filesystem::path> otherThreads() {
    const std::string self = std::to_string(::gettid());
    std::vector<std::filesystem::path> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
        if (task.path().filename() != self)
            threads.push_back(task.path());
    return threads;
}

} // namespace

void noteThreadsLeft() {
    const char* file = std::getenv("TANDREL_THREADS_LEFT");
    if (!file || !*file)
        return;
    // A thread just joined may still be on its way out of the kernel for a moment.
    auto threads = otherThreads();
    for (int wait = 0; wait < 100 && !threads.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        threads = otherThreads();
    }
    std::string lines = "left:\n";
    for (const auto& thread : threads) {
        std::string name;
        if (std::getline(std::ifstream(thread / "comm"), name)) // else it has just ended
            lines += name + '\n';
    }
    std::ofstream(file, std::ios::app) << lines;
}

} // namespace tandrel
