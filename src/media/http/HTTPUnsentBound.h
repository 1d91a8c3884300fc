#pragma once
// What a file answer written in turns may leave in its client's socket unsent, sized to the client's
// pace. A client that stops taking holds no more of the system's memory than this and what it has yet
// to acknowledge.
//
// The rule: the bound is 128 KiB, and more only for a client that has taken more than that in a tenth
// of a second: what it acknowledged since it was last judged, over that time, for a tenth of a second,
// up to 4 MiB. It is judged at a room once the client has taken more than 128 KiB since it was last
// judged, or a tenth of a second has passed; a room that comes sooner after less leaves the bound as it
// is, and the next judges over both (judged room by room, a socket that wakes its loop every 64 KiB
// would never show more than 128 KiB taken). A slow reader (under 1.25 MB/s) keeps 128 KiB, so
// thousands of them hold little of the system's memory; a fast one has its socket filled in few large
// sends from its first rooms, each waking its loop once. A client that slows has its bound shrink at
// the next room; what was left unsent before may keep it without room for minutes (4 MiB at 16 KiB/s:
// 256 s), which is no stall: an answer gives way only once its client has acknowledged nothing of it
// for the stall time (HTTPFileTransfer::giveUp). An answer starts at the least, not larger, though a
// fast client would then be woken less: a client's pace cannot be told before it takes, and what a
// socket is given at the start it holds until its client has taken it (on the loopback, a larger
// start had each slow reader hold the system's whole send buffer, 3.9 MiB, against 240 KiB).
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
    // The socket has room again: the bound follows what the client took since it was last judged.
    void roomCame(Clock::time_point now);

private:
    void set(int bytes);

    const int socket_;
    int bytes_ = 0;
    std::uint64_t acknowledged_ = 0;
    Clock::time_point since_;
};

} // namespace tandrel
