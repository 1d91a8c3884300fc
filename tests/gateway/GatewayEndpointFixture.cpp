/*
 * Gives the loopback endpoint fixture its behaviour. PeerSocket wraps a UDP socket of the test's
 * own, bound to a loopback address on a port the system picks; it sends raw or encoded datagrams
 * and reads replies by polling. LoopbackGateway fills a configuration, and services that point at
 * its own fake main thread, defaults, environment and purgatory. GatewayEndpointTest adds its
 * recording poster to those services and creates endpoints from them. deliver waits for the
 * listener to queue messages, then runs one turn of the main queue so the batch is processed.
 */
#include "GatewayEndpointFixture.h"

#include "support/WhileProgressing.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace tandrel::testing {

using namespace std::chrono_literals;

// Binding to port 0 lets the system choose a free port; getsockname then reads the chosen port
// back, so address() gives a real destination rather than port 0.
PeerSocket::PeerSocket(const char* address) : descriptor_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = Recipient(address, 0).socketAddress();
    EXPECT_EQ(::bind(descriptor_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &length);
    address_ = Recipient(local);
}

PeerSocket::~PeerSocket() {
    ::close(descriptor_);
}

void PeerSocket::send(std::span<const std::uint8_t> datagram, const Recipient& to) const {
    sockaddr_in address = to.socketAddress();
    EXPECT_EQ(::sendto(descriptor_, datagram.data(), datagram.size(), 0,
                       reinterpret_cast<const sockaddr*>(&address), sizeof address),
              ssize_t(datagram.size()));
}

void PeerSocket::send(std::string_view command, const Json& payload, const Recipient& to,
                      GTandrelCoder coder) const {
    // The payload is encoded with the requested coder, and the coder the encoding reports goes
    // into the datagram's header.
    EncodedPayload encoded = encodePayloadTree(payload, coder);
    send(datagramBytes(command, encoded.coder, encoded.bytes), to);
}

namespace {

// Polling first makes a quiet socket return nullopt after the timeout instead of blocking. Nullopt
// also follows a poll error or a failed recv. The buffer of 65536 bytes is large enough for any
// UDP payload, so no datagram is cut short.
std::optional<Bytes> receiveFrom(int descriptor, int timeoutMilliseconds) {
    pollfd wait{descriptor, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMilliseconds) != 1)
        return std::nullopt;
    Bytes buffer(65536);
    ssize_t size = ::recv(descriptor, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (size < 0)
        return std::nullopt;
    buffer.resize(std::size_t(size));
    return buffer;
}

} // namespace

std::optional<Bytes> PeerSocket::receive() const {
    // Ten seconds bounds the wait, so a test whose endpoint never answers fails rather than hangs.
    return receiveFrom(descriptor_, 10'000);
}

std::optional<Bytes> PeerSocket::receiveNow() const {
    return receiveFrom(descriptor_, 0);
}

// Reads until nothing more has arrived, without waiting. A datagram that does not parse fails the
// test but does not stop the loop, so later messages are still collected.
std::vector<GTandrelMessage> PeerSocket::drain() const {
    std::vector<GTandrelMessage> messages;
    while (auto datagram = receiveNow()) {
        auto message = parseDatagram(*datagram);
        EXPECT_TRUE(message);
        if (message)
            messages.push_back(std::move(*message));
    }
    return messages;
}

GTandrelConfiguration LoopbackGateway::configuration(std::uint16_t serverPort) {
    GTandrelConfiguration configuration;
    configuration.localPort = 0;
    configuration.serverPort = serverPort;
    configuration.bindAddress = "127.0.0.1";
    configuration.broadcastAddress = "127.0.0.1";
    configuration.sending = SendQueue::Mode::callingThread;
    return configuration;
}

GTandrelServices LoopbackGateway::services(bool controller) {
    GTandrelServices services;
    services.mainQueue = &main.queue;
    services.defaults = &defaults;
    services.environment = &environment;
    services.purgatory = &purgatory;
    services.identity.appName = controller ? "Scene Tandrel" : "Lorvane Player";
    services.identity.appSKU = controller ? "QLP-TANDREL" : "QLP-PLAY";
    services.identity.controllerEdition = controller;
    return services;
}

std::unique_ptr<GTandrel> LoopbackGateway::makeEndpoint(const GTandrelConfiguration& settings,
                                                        bool controller) {
    return GTandrel::create(settings, services(controller));
}

GTandrelServices GatewayEndpointTest::services(bool controller) {
    GTandrelServices services = LoopbackGateway::services(controller);
    // The recording poster keeps each HTTP post and completes it at once with status 200.
    services.poster = &poster;
    return services;
}

std::unique_ptr<GTandrel> GatewayEndpointTest::makeEndpoint(bool controller) {
    auto endpoint = GTandrel::create(configuration(), services(controller));
    EXPECT_TRUE(endpoint);
    return endpoint;
}

std::unique_ptr<GTandrel> GatewayEndpointTest::makeUnicastController() {
    GTandrelConfiguration unicast = configuration();
    unicast.broadcastAddress = "127.0.0.2";
    return GTandrel::create(unicast, services(true));
}

void GatewayEndpointTest::deliver(GTandrel& endpoint, std::size_t count) {
    // The listener queues a message first and then posts the batch to the main queue. Decoding a
    // hostile datagram up to its refusal takes the listener seconds of CPU, many more on a loaded
    // machine: the wait goes on while this process works.
    EXPECT_TRUE(eventuallyWhileProgressing(
        [&] { return endpoint.queuedMessageCount() >= count && main.queue.pendingTaskCount() > 0; },
        [] { return "this process " + processCpuTime(::getpid()); }));
    // After the wait, exactly `count` messages and exactly one pending task are expected, because
    // the listener posts its whole batch as a single task. ASSERT stops the test before runOneTurn
    // if too many messages were queued.
    ASSERT_EQ(endpoint.queuedMessageCount(), count);
    EXPECT_EQ(main.queue.pendingTaskCount(), 1u);
    main.queue.runOneTurn();
}

} // namespace tandrel::testing
