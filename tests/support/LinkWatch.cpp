/*
 * Reads each frame that crosses one link through a raw packet socket on its own reader thread,
 * keeping IPv4 UDP datagrams and TCP segments whose payload opens an HTTP request. The constructor
 * opens and binds the socket, then starts read(); on any failure it sets reason_ and returns
 * before reader_ is made, so no thread runs and the destructor only has a socket to close if one
 * is open. read() wakes at least every 50 ms, so the destructor's stopping_ flag is seen before it
 * joins. read() appends under mutex_, and packets() copies the list under that same lock.
 */
#include "support/LinkWatch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

constexpr std::size_t ethernetHeader = 14;
constexpr std::uint8_t tcpProtocol = 6;
constexpr std::uint8_t udpProtocol = 17;

std::uint16_t bigEndian16(const std::uint8_t* bytes) {
    return std::uint16_t(bytes[0] << 8 | bytes[1]);
}

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           bytes[3];
}

std::string dotted(const std::uint8_t* bytes) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

bool opensHttpRequest(const std::string& payload) {
    for (const char* method : {"GET ", "HEAD ", "POST ", "PUT ", "DELETE ", "OPTIONS "})
        if (payload.rfind(method, 0) == 0)
            return true;
    return false;
}

} // namespace

LinkWatch::LinkWatch(const std::string& link) {
    const unsigned index = ::if_nametoindex(link.c_str());
    if (index == 0) {
        reason_ = "no link " + link;
        return;
    }
    // Every protocol: a socket of one sees neither what is sent on the link nor what a bridge the
    // link is a port of takes in.
    socket_ = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (socket_ < 0) {
        reason_ = std::string("no packet socket (root only): ") + std::strerror(errno);
        return;
    }
    sockaddr_ll at{};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = int(index);
    // Room for what a still or two brings while the reader waits for a processor.
    const int room = 8 << 20;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        reason_ = std::string("cannot watch ") + link + ": " + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return;
    }
    reader_ = std::thread([this] { read(); });
}

LinkWatch::~LinkWatch() {
    stopping_ = true;
    if (reader_.joinable())
        reader_.join();
    if (socket_ >= 0)
        ::close(socket_);
}

std::vector<LinkWatch::Packet> LinkWatch::packets() const {
    std::lock_guard lock(mutex_);
    return packets_;
}

void LinkWatch::read() {
    std::array<std::uint8_t, 65536> frame;
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 50) != 1)
            continue;
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            ::recvfrom(socket_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Skips frames too short for an Ethernet header plus a minimal IPv4 header, and frames
        // whose EtherType is not IPv4.
        if (got < ssize_t(ethernetHeader + 20) || bigEndian16(frame.data() + 12) != ETH_P_IP)
            continue;
        const std::uint8_t* ip = frame.data() + ethernetHeader;
        // The IP total length, capped at what was received: a 40-byte datagram padded to a 60-byte
        // frame gives 40, so no padding reaches the payload, and a cut-off frame is never read
        // past.
        const std::size_t ipBytes =
            std::min<std::size_t>(bigEndian16(ip + 2), std::size_t(got) - ethernetHeader);
        const std::size_t ipHeader = std::size_t(ip[0] & 0x0F) * 4;
        // Needs version 4, a header of at least 20 bytes, and room for the 8 transport bytes read
        // below; fragments with a nonzero offset carry no transport header and are skipped.
        if ((ip[0] >> 4) != 4 || ipHeader < 20 || ipBytes < ipHeader + 8 ||
            (bigEndian16(ip + 6) & 0x1FFF) != 0)
            continue;
        Packet packet;
        // A frame this end sent goes toward the host at the link's far end.
        packet.towardHost = from.sll_pkttype == PACKET_OUTGOING;
        packet.from = dotted(ip + 12);
        packet.to = dotted(ip + 16);
        const std::uint8_t* transport = ip + ipHeader;
        packet.fromPort = bigEndian16(transport);
        packet.toPort = bigEndian16(transport + 2);
        std::string segment;
        if (ip[9] == udpProtocol) {
            packet.payload.assign(reinterpret_cast<const char*>(transport + 8), ipBytes - ipHeader - 8);
        } else if (ip[9] == tcpProtocol && ipBytes >= ipHeader + 20) {
            // The data offset is the high nibble of byte 12, in 32-bit words: 0x50 gives 20 bytes.
            const std::size_t tcpHeader = std::size_t(transport[12] >> 4) * 4;
            if (tcpHeader < 20 || ipBytes < ipHeader + tcpHeader)
                continue;
            packet.tcp = true;
            packet.payload.assign(reinterpret_cast<const char*>(transport + tcpHeader),
                                  ipBytes - ipHeader - tcpHeader);
            if (!opensHttpRequest(packet.payload))
                continue;
            // Addresses, ports and sequence number together identify a segment, so a resent copy
            // has the same key and is dropped below.
            segment = packet.from + ":" + std::to_string(packet.fromPort) + ">" + packet.to + ":" +
                      std::to_string(packet.toPort) + "#" + std::to_string(bigEndian32(transport + 4));
        } else {
            continue;
        }
        std::lock_guard lock(mutex_);
        if (!segment.empty()) {
            if (std::find(segmentsSeen_.begin(), segmentsSeen_.end(), segment) != segmentsSeen_.end())
                continue;
            segmentsSeen_.push_back(segment);
        }
        packets_.push_back(std::move(packet));
    }
}

} // namespace tandrel::test
