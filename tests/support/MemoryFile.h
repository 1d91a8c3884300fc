#pragma once
// Files for the engine's file answers that live in memory alone.
#include "media/http/HTTPFileResponse.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace tandrel {

// An in-memory file with known content, opened for the whole test.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& content) : descriptor_(::memfd_create("served", MFD_CLOEXEC)) {
        [[maybe_unused]] auto written = ::write(descriptor_, content.data(), content.size());
    }
    // A file of `size` zero bytes that takes no memory until read.
    explicit MemoryFile(off_t size) : descriptor_(::memfd_create("served", MFD_CLOEXEC)) {
        [[maybe_unused]] auto sized = ::ftruncate(descriptor_, size);
    }
    ~MemoryFile() { ::close(descriptor_); }
    void cutTo(off_t size) { [[maybe_unused]] auto cut = ::ftruncate(descriptor_, size); }
    // Sets the file's modification to `ago` before now.
    void modifiedAgo(std::chrono::milliseconds ago) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(ago).count();
        const std::int64_t at = std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec - nanoseconds;
        const timespec times[2] = {{0, UTIME_OMIT}, {at / 1'000'000'000, at % 1'000'000'000}};
        ::futimens(descriptor_, times);
    }
    OpenFileFacts facts(std::string contentType = "video/quicktime") const {
        struct stat status {};
        ::fstat(descriptor_, &status);
        return {descriptor_, static_cast<std::uint64_t>(status.st_size), status.st_mtim,
                std::move(contentType)};
    }

private:
    int descriptor_;
};

} // namespace tandrel
