#pragma once

// What crosses one network link, read off the wire as a packet capture would, for end-to-end tests
// on a virtual network: a packet socket on the link's end in the test's own namespace (root only)
// and a thread of its own reading it until the watch ends. It keeps every UDP datagram and each TCP
// segment that opens an HTTP request (a segment sent again is kept once), with their direction and
// addresses; the bytes of answers and files are not kept.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tandrel::test {

class LinkWatch {
public:
    struct Packet {
        bool towardHost = false; // sent to the host at the link's far end, else by it
        bool tcp = false;
        std::string from, to; // dotted IPv4 addresses
        std::uint16_t fromPort = 0, toPort = 0;
        std::string payload;
    };

    // Watches the link named `link` (in the test's namespace); see `reason` when it could not.
    explicit LinkWatch(const std::string& link);
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    bool watching() const { return socket_ >= 0; }
    const std::string& reason() const { return reason_; }
    // What crossed so far, in the order it did.
    std::vector<Packet> packets() const;

private:
    void read();

    int socket_ = -1;
    std::string reason_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Packet> packets_;
    std::vector<std::string> segmentsSeen_; // "from:port>to:port#sequence" of kept requests
    std::thread reader_;
};

} // namespace tandrel::test
