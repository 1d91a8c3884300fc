#pragma once

// A download's file that stops growing while its volume has less than a reserve free: the player's
// own files (its saved state) still find room, and the download learns it is short of room in time
// to make room. The free space is read again after every `checkInterval` bytes (and at the first
// write), through FreeSpaceEviction's query; a refused write sets errno to ENOSPC.

#include <cstdint>
#include <filesystem>
#include <streambuf>

namespace tandrel {

class SpaceCheckedBuffer : public std::streambuf {
public:
    static constexpr std::uint64_t reserve = 1 << 20;
    static constexpr std::uint64_t checkInterval = 256 << 10;

    SpaceCheckedBuffer(std::streambuf& file, std::filesystem::path folder)
        : file_(file), folder_(std::move(folder)) {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int_type overflow(int_type character) override;
    int sync() override { return file_.pubsync(); }
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode mode) override {
        return file_.pubseekoff(offset, direction, mode);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return file_.pubseekpos(position, mode);
    }

private:
    // Whether `count` more bytes may be written.
    bool roomFor(std::uint64_t count);

    std::streambuf& file_;
    std::filesystem::path folder_;
    std::uint64_t sinceCheck_ = 0;
    bool checked_ = false;
};

} // namespace tandrel
