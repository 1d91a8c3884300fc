/*
 * Builds and reads a peer's IPv4 socket address kept as 16 bytes. Constructors and factories write
 * the length, family, port and address into the buffer, and every accessor reads those fields back
 * from it, so two recipients are equal exactly when their bytes match. Text goes through
 * inet_pton, and only fromRemoteAddress also accepts an IPv4-mapped IPv6 address.
 */
#include "gateway/wire/Recipient.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace tandrel {

Recipient::Recipient(std::uint32_t address, std::uint16_t port) {
    raw_[0] = 16;
    raw_[1] = AF_INET;
    raw_[2] = std::uint8_t(port >> 8);
    raw_[3] = std::uint8_t(port);
    for (int i = 0; i < 4; ++i)
        raw_[4 + i] = std::uint8_t(address >> (24 - 8 * i));
}

namespace {

std::optional<std::uint32_t> parseIPv4(std::string_view host) {
    std::string text(host);
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

} // namespace

// Any text that inet_pton rejects, IPv6 included, yields the broadcast address instead of failing.
Recipient::Recipient(std::string_view host, std::uint16_t port)
    : Recipient(parseIPv4(host).value_or(broadcastAddress), port) {}

Recipient::Recipient(const sockaddr_in& address)
    : Recipient(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)) {}

std::optional<Recipient> Recipient::fromRemoteAddress(std::string_view text, std::uint16_t port) {
    if (auto address = parseIPv4(text))
        return Recipient(*address, port);
    std::string host(text);
    in6_addr address6{};
    if (inet_pton(AF_INET6, host.c_str(), &address6) != 1 || !IN6_IS_ADDR_V4MAPPED(&address6))
        return std::nullopt;
    // The mapped IPv4 address sits in the last four of the sixteen bytes.
    const std::uint8_t* bytes = address6.s6_addr + 12;
    return Recipient(std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                         std::uint32_t(bytes[2]) << 8 | bytes[3],
                     port);
}

std::optional<Recipient> Recipient::fromRawValue(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != std::tuple_size_v<RawValue> || bytes[0] != 16 || bytes[1] != AF_INET)
        return std::nullopt;
    // Any starting address works here, since the checked input then overwrites all sixteen bytes.
    Recipient recipient(0u, 0);
    std::copy(bytes.begin(), bytes.end(), recipient.raw_.begin());
    return recipient;
}

Server announcedServer(const Recipient& sender, std::string name) {
    return Server{endpointBytes(sender), sender.ipv4String(), std::move(name)};
}

std::vector<std::uint8_t> endpointBytes(const Recipient& recipient) {
    const auto& raw = recipient.rawValue();
    return {raw.begin(), raw.end()};
}

sockaddr_in Recipient::socketAddress() const {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port());
    address.sin_addr.s_addr = htonl(this->address());
    return address;
}

std::uint32_t Recipient::address() const {
    return std::uint32_t(raw_[4]) << 24 | std::uint32_t(raw_[5]) << 16 | std::uint32_t(raw_[6]) << 8 |
           raw_[7];
}

std::uint16_t Recipient::port() const {
    // Reassembles the port from bytes 2 and 3, high byte first, the reverse of what the
    // constructor writes.
    return std::uint16_t(raw_[2] << 8 | raw_[3]);
}

std::string Recipient::ipv4String() const {
    return std::to_string(raw_[4]) + "." + std::to_string(raw_[5]) + "." + std::to_string(raw_[6]) + "." +
           std::to_string(raw_[7]);
}

std::string Recipient::debugDescription() const {
    return ipv4String() + ":" + std::to_string(port());
}

} // namespace tandrel
