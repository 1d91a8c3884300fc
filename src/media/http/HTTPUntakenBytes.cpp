/*
 * Reads a TCP socket's counts from the kernel: untakenBytes adds SIOCOUTQ's queued bytes to the
 * client's window shortfall, and acknowledgedBytes gives tcpi_bytes_acked.
 */
#include "media/http/HTTPUntakenBytes.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>

namespace tandrel {

std::uint64_t untakenBytes(int socket, std::uint32_t& widestWindow) {
    int queued = 0;
    // A failed ioctl or a negative count counts as nothing queued.
    std::uint64_t untaken =
        ::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0 ? static_cast<std::uint64_t>(queued) : 0;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) {
        widestWindow = std::max(widestWindow, info.tcpi_snd_wnd);
        // For example, a widest window of 64 KiB now offered as 16 KiB adds 48 KiB lying unread at
        // the client.
        untaken += widestWindow - info.tcpi_snd_wnd;
    }
    return untaken;
}

std::optional<std::uint64_t> acknowledgedBytes(int socket) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    return info.tcpi_bytes_acked;
}

} // namespace tandrel
