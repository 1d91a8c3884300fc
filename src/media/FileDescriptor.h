#pragma once

// An open POSIX file descriptor, closed when its owner goes away.

#include <unistd.h>

#include <utility>

namespace tandrel {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Hands the descriptor to a new owner; this one closes nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

} // namespace tandrel
