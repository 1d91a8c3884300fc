#pragma once

// Waits for a condition that other threads bring about. The bound is generous, so a slow machine
// still passes while a fault fails the test instead of hanging it.

#include "support/ManualMainQueue.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tandrel {

// 20 s, widened by TANDREL_TEST_TIMEOUT_SCALE where a sanitized build runs everything several
// times slower.
inline std::chrono::milliseconds eventuallyBound() {
    static const std::chrono::milliseconds bound = [] {
        const char* scale = std::getenv("TANDREL_TEST_TIMEOUT_SCALE");
        const int factor = scale ? std::atoi(scale) : 1;
        return std::chrono::milliseconds(std::chrono::seconds(20)) * (factor > 1 ? factor : 1);
    }();
    return bound;
}

// True as soon as `condition()` holds; false when it still does not after the bound. A shorter
// `bound` is for a wait whose failure is retried, never for one a test asserts.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = eventuallyBound()) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The same, running the manual main queue's turns meanwhile, for work that hops to the main thread.
template <class Condition> bool eventually(ManualMainQueue& queue, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + eventuallyBound();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (queue.runOneTurn() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tandrel
