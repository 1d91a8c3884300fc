#pragma once
// An IPv4 UDP socket with broadcasting enabled, bound without address reuse (so a second socket
// on a taken port fails), whose blocking receive another thread can interrupt.
#include "gateway/wire/Recipient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tandrel {

class UdpSocket {
public:
    struct Datagram {
        std::span<const std::uint8_t> bytes; // valid until the next receive
        Recipient sender;
    };

    // The socket bound to `address`:`port` (0: any free port), or the text of what failed.
    static std::variant<std::unique_ptr<UdpSocket>, std::string> open(const std::string& address,
                                                                      std::uint16_t port);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // The bound address, with the port the system chose.
    const Recipient& localAddress() const { return local_; }

    // One attempt; the errno on failure. Any thread.
    std::optional<int> sendTo(std::span<const std::uint8_t> bytes, const Recipient& to);

    // Waits for the next datagram; none once interrupt() was called. One thread at a time.
    std::optional<Datagram> receive();
    // Makes the current and every later receive() return none. Any thread.
    void interrupt();

private:
    UdpSocket(int descriptor, int wakeDescriptor, Recipient local);

    int descriptor_;
    int wakeDescriptor_; // an eventfd the receiver also waits on
    std::atomic<bool> interrupted_ = false;
    Recipient local_;
    std::vector<std::uint8_t> buffer_;
};

} // namespace tandrel
