#pragma once
// What a file answer written in turns may leave in its client's socket unsent, sized to the client's
// pace. A client that stops taking holds no more of the system's memory than this and what it has yet
// to acknowledge.
//
// The rule: the bound is 128 KiB, and more only for a client that has taken more than that in a tenth
// of a second: what it acknowledged since the socket last had room, over that time, for a tenth of a
// second, up to 4 MiB. A slow reader (under 1.25 MB/s) keeps 128 KiB, so thousands of them hold little
// of the system's memory; a fast one has its socket filled in few large sends, each waking its loop
// once, where a fixed 128 KiB woke it for every 128 KiB taken. A client that slows has its bound
// shrink at the next room.
#include <chrono>
#include <cstdint>

namespace tandrel {

class HTTPUnsentBound {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int leastBytes = 128 << 10;
    static constexpr int mostBytes = 4 << 20;

    // The bound a client's pace earns: `taken` bytes acknowledged over `over`.
    static int forPace(std::uint64_t taken, Clock::duration over);

    // Sets the least bound on the socket (a TCP socket: else nothing is bounded), counting the pace
    // from now.
    HTTPUnsentBound(int socket, Clock::time_point now);
    // The socket has room again: the bound follows what the client took since the last room.
    void roomCame(Clock::time_point now);

private:
    void set(int bytes);

    const int socket_;
    int bytes_ = 0;
    std::uint64_t acknowledged_ = 0;
    Clock::time_point since_;
};

} // namespace tandrel
