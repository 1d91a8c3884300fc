/*
 * Wraps one broadcast-enabled IPv4 UDP socket, bound to the given address and port, plus an
 * eventfd used only to wake a blocked receive. open reports each failing step as a message and
 * closes what it had opened. receive reads into one reused buffer and waits in poll on both
 * descriptors.
 */
#include "gateway/UdpSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tandrel {
namespace {

// The largest datagram IPv4 carries: peers do not limit broadcast states or announcements.
constexpr std::size_t receiveBufferBytes = 65536;

} // namespace

std::variant<std::unique_ptr<UdpSocket>, std::string> UdpSocket::open(const std::string& address,
                                                                      std::uint16_t port) {
    // SOCK_CLOEXEC keeps the descriptor out of any program this process executes.
    int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (descriptor < 0)
        return "socket() failed " + std::to_string(errno);
    int on = 1;
    int result = ::setsockopt(descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (result != 0) {
        ::close(descriptor);
        return "setsockopt() failed " + std::to_string(result);
    }
    sockaddr_in bound = Recipient(address, port).socketAddress();
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
        // errno is saved before close can overwrite it.
        int error = errno;
        ::close(descriptor);
        return "CFSocketSetAddress() failed " + std::to_string(error);
    }
    // Reading the bound address back yields the port the kernel chose when `port` is 0.
    socklen_t length = sizeof bound;
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length);
    // Non-blocking, so the write in interrupt never blocks.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(descriptor);
        return "eventfd() failed " + std::to_string(errno);
    }
    return std::unique_ptr<UdpSocket>(new UdpSocket(descriptor, wake, Recipient(bound)));
}

UdpSocket::UdpSocket(int descriptor, int wakeDescriptor, Recipient local)
    : descriptor_(descriptor), wakeDescriptor_(wakeDescriptor), local_(local), buffer_(receiveBufferBytes) {}

UdpSocket::~UdpSocket() {
    ::close(descriptor_);
    ::close(wakeDescriptor_);
}

std::optional<int> UdpSocket::sendTo(std::span<const std::uint8_t> bytes, const Recipient& to) {
    sockaddr_in address = to.socketAddress();
    // MSG_NOSIGNAL asks the kernel not to raise SIGPIPE. A failure returns errno, and success
    // returns none.
    ssize_t sent = ::sendto(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent < 0)
        return errno;
    return std::nullopt;
}

std::optional<UdpSocket::Datagram> UdpSocket::receive() {
    for (;;) {
        if (interrupted_.load())
            return std::nullopt;
        // A datagram already waiting is read at once: a flood costs one call a datagram, not two.
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        ssize_t size = ::recvfrom(descriptor_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&sender), &length);
        // Senders that are not IPv4 are skipped. The span points into buffer_, so it holds only
        // until the next receive.
        if (size >= 0 && sender.sin_family == AF_INET)
            return Datagram{std::span(buffer_.data(), std::size_t(size)), Recipient(sender)};
        // Errors such as an ICMP refusal of an earlier send are reported here; they are no datagram.
        if (size >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            continue;
        pollfd waits[2] = {{descriptor_, POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
        // Blocks with no timeout until either descriptor is readable. A signal only restarts the
        // loop, while any other poll error ends receiving.
        if (::poll(waits, 2, -1) < 0 && errno != EINTR)
            return std::nullopt;
    }
}

void UdpSocket::interrupt() {
    // The flag is set before the write, so the loop woken by the write sees it at its top.
    interrupted_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);
}

} // namespace tandrel
