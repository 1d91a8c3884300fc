// How the process gives memory back: threads that allocate at once share the arenas there are
// instead of each taking one of its own (each would keep its own free blocks and holes).

#include "app/ProcessMemory.h"
#include "support/CoreTestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string_view>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace tandrel {
namespace {

// The allocator's arenas, as its statistics list them (on standard error, caught in a file).
int mallocArenas() {
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(caught), STDERR_FILENO);
    ::malloc_stats();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(caught);
    int arenas = 0;
    char line[256];
    while (std::fgets(line, sizeof line, caught))
        arenas += std::string_view(line).starts_with("Arena ") ? 1 : 0;
    std::fclose(caught);
    return arenas;
}

TEST(ProcessMemoryTest, ThreadsAllocatingAtOnceTakeNoArenasBeyondTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's, which has the arenas";
#endif
    coreTestApplication();
    const ProcessMemory memory;
    // Arenas made before (by other tests' threads) stay; more threads than there are arenas would
    // each make a new one.
    const int before = mallocArenas();
    const int threadCount = before + 4;
    std::latch allocated(threadCount);
    std::latch done(1);
    // Kept where the test can see them: the compiler may drop a block nobody reads.
    std::vector<void*> blocks(std::size_t(threadCount), nullptr);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < blocks.size(); ++index)
        threads.emplace_back([&, index] {
            blocks[index] = std::malloc(256);
            allocated.count_down();
            done.wait();
            std::free(blocks[index]);
        });
    allocated.wait();
    const int during = mallocArenas();
    done.count_down();
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(during, std::max(before, 2)) << before << " arenas before " << threadCount << " threads";
}

} // namespace
} // namespace tandrel
