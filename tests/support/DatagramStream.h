#pragma once
// Sends an MPEG-TS stream to a UDP port on loopback as an encoder does: seven transport packets a
// datagram (as RTP with payload type 33 when asked, for an RTSP session), a few seconds at once,
// then at the pace they play, until the stream ends or the sender is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace tandrel::testing {

class DatagramStream {
public:
    // `from`: the socket to send from (closed by the caller; -1: one of its own).
    DatagramStream(std::string stream, double seconds, std::uint16_t to, bool rtp, int from = -1)
        : stream_(std::move(stream)), seconds_(seconds), rtp_(rtp) {
        socket_ = from >= 0 ? from : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        own_ = from < 0;
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(to);
        sender_ = std::thread([this] { send(); });
    }
    ~DatagramStream() {
        stopping_ = true;
        sender_.join();
        if (own_)
            ::close(socket_);
    }
    DatagramStream(const DatagramStream&) = delete;
    DatagramStream& operator=(const DatagramStream&) = delete;

private:
    void send() {
        constexpr std::size_t payload = 7 * 188;
        constexpr double leadSeconds = 6;
        const auto start = std::chrono::steady_clock::now();
        std::size_t sent = 0;
        std::uint16_t sequence = 0;
        std::size_t datagrams = 0;
        std::string datagram;
        while (!stopping_ && sent < stream_.size()) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto due = std::min(
                stream_.size(), std::size_t(double(stream_.size()) * (elapsed + leadSeconds) / seconds_));
            for (; sent + payload <= due || (due == stream_.size() && sent < due); sent += payload) {
                datagram.clear();
                if (rtp_) {
                    const auto time = std::uint32_t(90000 * seconds_ * double(sent) / double(stream_.size()));
                    const unsigned char header[12]{0x80,
                                                   33,
                                                   std::uint8_t(sequence >> 8),
                                                   std::uint8_t(sequence),
                                                   std::uint8_t(time >> 24),
                                                   std::uint8_t(time >> 16),
                                                   std::uint8_t(time >> 8),
                                                   std::uint8_t(time),
                                                   0x54,
                                                   0x61,
                                                   0x6e,
                                                   0x64};
                    datagram.assign(reinterpret_cast<const char*>(header), sizeof header);
                    ++sequence;
                }
                datagram.append(stream_, sent, payload);
                ::sendto(socket_, datagram.data(), datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
                // Loopback drops what a receiver's buffer cannot take: a burst goes a little at a time.
                if (++datagrams % 16 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const std::string stream_;
    const double seconds_;
    const bool rtp_;
    int socket_ = -1;
    bool own_ = true;
    sockaddr_in to_{};
    std::atomic<bool> stopping_ = false;
    std::thread sender_;
};

} // namespace tandrel::testing
