#include "app/ProcessMemory.h"

#include <QTimer>

#include <malloc.h>

namespace tandrel {

namespace {

// Above the allocator's own default, so that the many small and middling blocks keep coming from
// the arenas; a fixed value turns the raising off.
constexpr int largeAllocationBytes = 512 * 1024;
// Every thread that meets a locked arena gets one of its own, up to eight per core, and each keeps
// its own free blocks and holes: a software GPU's rasterising threads and the decoders' threads
// held tens of megabytes more that way. Large blocks are mapped on their own, so the arenas serve
// only small ones, for which two are enough.
constexpr int arenaLimit = 2;
// Giving back walks the arenas' free blocks: a few milliseconds, seldom enough not to matter.
constexpr int trimIntervalMilliseconds = 10'000;

} // namespace

ProcessMemory::ProcessMemory() : trimming_(std::make_unique<QTimer>()) {
    ::mallopt(M_MMAP_THRESHOLD, largeAllocationBytes);
    ::mallopt(M_ARENA_MAX, arenaLimit);
    QObject::connect(trimming_.get(), &QTimer::timeout, [] { ::malloc_trim(0); });
    trimming_->start(trimIntervalMilliseconds);
}

ProcessMemory::~ProcessMemory() = default;

} // namespace tandrel
