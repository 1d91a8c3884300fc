#pragma once

// A download's file that stops growing while its volume has less than a reserve free: the player's
// own files (its saved state) still find room. Short of room, it first asks its room maker to free
// some (files needed later than the download give way), and refuses the write only when that was
// not enough. The free space is read again after every `checkInterval` bytes (and at the first
// write), through FreeSpaceEviction's query; a refused write sets errno to ENOSPC.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <streambuf>

namespace tandrel {

class SpaceCheckedBuffer : public std::streambuf {
public:
    static constexpr std::uint64_t reserve = 1 << 20;
    static constexpr std::uint64_t checkInterval = 256 << 10;

    // Frees room on the volume until `bytes` are available, as far as it may.
    using RoomMaker = std::function<void(std::uint64_t bytes)>;

    SpaceCheckedBuffer(std::streambuf& file, std::filesystem::path folder, RoomMaker makeRoom = {})
        : file_(file), folder_(std::move(folder)), makeRoom_(std::move(makeRoom)) {}

    // Whether a body of `bytes` more fits, room made for it first as for a write; a refusal counts
    // as a refused write.
    bool admit(std::uint64_t bytes);
    // Whether a write was refused for want of room.
    bool refused() const { return refused_; }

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
    // Whether `bytes` are available (none when the figure is unreadable).
    bool hasAvailable(std::uint64_t bytes) const;

    std::streambuf& file_;
    std::filesystem::path folder_;
    RoomMaker makeRoom_;
    bool refused_ = false;
    std::uint64_t sinceCheck_ = 0;
    bool checked_ = false;
};

} // namespace tandrel
