/*
 * Counts the descriptors all engines hold for connections against a share of RLIMIT_NOFILE that
 * boundsFor works out and fitToLimit applies; the count moves only by compare-and-swap, so engines
 * on any thread share it.
 */
#include "media/http/HTTPDescriptorShare.h"

#include <sys/resource.h>

#include <algorithm>

namespace tandrel {

namespace {
// Of the limit, what the program keeps for its own files: a quarter, and never fewer than this.
constexpr std::uint64_t leastReserve = 64;
} // namespace

HTTPDescriptorShare& HTTPDescriptorShare::processWide() {
    // Never destroyed, so it stays usable through exit.
    static auto& share = *new HTTPDescriptorShare;
    return share;
}

HTTPDescriptorShare::Bounds HTTPDescriptorShare::boundsFor(std::uint64_t descriptors) {
    // For example 1024 leaves a reserve of 256 and 768 served: 256 for files, 512 for connections;
    // a limit of 64 or less leaves both at zero.
    const std::uint64_t reserve = std::max(leastReserve, descriptors / 4);
    const std::uint64_t served = descriptors > reserve ? descriptors - reserve : 0;
    return {static_cast<std::size_t>(served - served / 3), static_cast<std::size_t>(served / 3)};
}

void HTTPDescriptorShare::fitToLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // On a failed getrlimit the bounds stay as they were.
    const auto bounds = boundsFor(limit.rlim_cur == RLIM_INFINITY ? (1u << 20) : limit.rlim_cur);
    connectionBound_ = bounds.connections;
    files_.setBound(bounds.files);
}

bool HTTPDescriptorShare::takeWithin(std::atomic<std::size_t>& held, const std::atomic<std::size_t>& bound) {
    std::size_t now = held.load();
    // A failed exchange reloads now, so the bound is checked again against the latest count and
    // the count never passes it.
    do {
        if (now >= bound.load())
            return false;
    } while (!held.compare_exchange_weak(now, now + 1));
    return true;
}

bool HTTPDescriptorShare::takeConnection() {
    return takeWithin(connections_, connectionBound_);
}

void HTTPDescriptorShare::giveConnection() {
    --connections_;
}

std::shared_ptr<const void> HTTPDescriptorShare::holdWaitingFile() {
    if (!takeConnection())
        return nullptr;
    // The deleter gives the place back and never frees the share.
    return std::shared_ptr<const void>(this, [](HTTPDescriptorShare* share) { share->giveConnection(); });
}

} // namespace tandrel
