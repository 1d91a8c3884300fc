/*
 * Holds the process's edition in one relaxed atomic, starting as controller, so any thread may
 * read or set it.
 */
#include "model/Edition.h"

#include <atomic>

namespace tandrel {

namespace {
std::atomic<Edition::Kind> currentKind{Edition::Kind::controller};
}

Edition::Kind Edition::current() {
    return currentKind.load(std::memory_order_relaxed);
}

void Edition::setCurrent(Kind kind) {
    currentKind.store(kind, std::memory_order_relaxed);
}

} // namespace tandrel
