#include "app/ProcessMemory.h"

#include <QTimer>

#include <malloc.h>

namespace tandrel {

namespace {

// Blocks up to a 4K picture (33 MB) come from the arenas, so a picture-sized block freed is there
// for the next picture of its size: mapped on its own, each one was faulted in page by page and
// unmapped again, and a cue made and freed dozens. A fixed value turns the raising off; the
// allocator's largest.
constexpr int largeAllocationBytes = 32 * 1024 * 1024;
// Freeing never shrinks an arena by itself, which would give back the pictures' blocks as they
// come back: the trimming below does, every few seconds.
constexpr int trimAtFreeBytes = 64 * 1024 * 1024;
// Every thread that meets a locked arena gets one of its own, up to eight per core, and each keeps
// its own free blocks and holes: a software GPU's rasterising threads and the decoders' threads
// held tens of megabytes more that way. Large blocks are mapped on their own, so the arenas serve
// only small ones, for which two are enough.
constexpr int arenaLimit = 2;
// Giving back walks the arenas' free blocks: a few milliseconds, seldom enough not to matter, and
// what a show stops using returns within that time.
constexpr int trimIntervalMilliseconds = 10'000;

} // namespace

ProcessMemory::ProcessMemory() : trimming_(std::make_unique<QTimer>()) {
    ::mallopt(M_MMAP_THRESHOLD, largeAllocationBytes);
    ::mallopt(M_TRIM_THRESHOLD, trimAtFreeBytes);
    ::mallopt(M_ARENA_MAX, arenaLimit);
    QObject::connect(trimming_.get(), &QTimer::timeout, [] { ::malloc_trim(0); });
    trimming_->start(trimIntervalMilliseconds);
}

ProcessMemory::~ProcessMemory() = default;

} // namespace tandrel
