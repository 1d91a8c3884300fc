/*
 * Sizes a socket's TCP_NOTSENT_LOWAT to its client's measured pace. The constructor records the
 * acknowledged count and sets the least bound. Each roomCame reads the count again through
 * acknowledgedBytes and, once enough was taken or enough time passed, sets the bound forPace gives
 * and restarts the measure from there.
 */
#include "media/http/HTTPUnsentBound.h"

#include "media/http/HTTPUntakenBytes.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace tandrel {

namespace {
// The bound is what the client takes in this span, a tenth of a second.
constexpr auto paceSpan = std::chrono::milliseconds(100);
} // namespace

int HTTPUnsentBound::forPace(std::uint64_t taken, Clock::duration over) {
    if (taken <= static_cast<std::uint64_t>(leastBytes))
        return leastBytes;
    // Taken faster than the clock tells apart: as fast as can be.
    if (over <= Clock::duration::zero())
        return mostBytes;
    // For example, 1 MiB taken over 50 ms gives 1048576 × 0.1 / 0.05 = 2 MiB; over a whole second
    // it gives about 102 KiB, clamped up to 128 KiB.
    const double inSpan = static_cast<double>(taken) * std::chrono::duration<double>(paceSpan).count() /
                          std::chrono::duration<double>(over).count();
    return static_cast<int>(std::clamp(inSpan, double(leastBytes), double(mostBytes)));
}

HTTPUnsentBound::HTTPUnsentBound(int socket, Clock::time_point now)
    : socket_(socket), acknowledged_(acknowledgedBytes(socket).value_or(0)), since_(now) {
    set(leastBytes);
}

void HTTPUnsentBound::roomCame(Clock::time_point now) {
    const auto acknowledged = acknowledgedBytes(socket_);
    if (!acknowledged)
        return;
    // std::min keeps taken at zero should the count read below the one recorded, instead of
    // wrapping the unsigned subtraction.
    const std::uint64_t taken = *acknowledged - std::min(*acknowledged, acknowledged_);
    // Too little, too soon to tell the pace: judged at a later room, over both.
    if (taken <= static_cast<std::uint64_t>(leastBytes) && now - since_ < paceSpan)
        return;
    set(forPace(taken, now - since_));
    // The measure restarts only after a judgement, so a skipped room's bytes and time count in the
    // next one.
    acknowledged_ = *acknowledged;
    since_ = now;
}

void HTTPUnsentBound::set(int bytes) {
    // bytes_ starts at 0, so the constructor's call always reaches the socket; afterwards only a
    // change costs a system call.
    if (bytes == bytes_)
        return;
    bytes_ = bytes;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes);
}

} // namespace tandrel
