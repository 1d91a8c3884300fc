#pragma once
// The address of a gateway peer: one IPv4 socket address kept as the 16 bytes peers lay it out in
// (length 16, family 2, port and address in network order, eight zero bytes). Compared and hashed
// by those bytes.
#include "model/records/Server.h"

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Recipient {
public:
    using RawValue = std::array<std::uint8_t, 16>;

    static constexpr std::uint32_t broadcastAddress = 0xFFFFFFFF;

    // `address` and `port` in host order.
    Recipient(std::uint32_t address, std::uint16_t port);
    // Dotted-decimal text; any other text gives the broadcast address.
    Recipient(std::string_view host, std::uint16_t port);
    explicit Recipient(const sockaddr_in& address);
    // The 16 bytes of an IPv4 socket address as above; none for anything else.
    static std::optional<Recipient> fromRawValue(std::span<const std::uint8_t> bytes);

    // Dotted-decimal IPv4 text, or an IPv4-mapped IPv6 address ("::ffff:10.0.0.7") as the IPv4
    // address it stands for; none for anything else.
    static std::optional<Recipient> fromRemoteAddress(std::string_view text, std::uint16_t port);

    const RawValue& rawValue() const { return raw_; }
    sockaddr_in socketAddress() const;
    // Host order.
    std::uint32_t address() const;
    std::uint16_t port() const;
    bool isBroadcast() const { return address() == broadcastAddress; }

    // "10.0.0.7"
    std::string ipv4String() const;
    // "10.0.0.7:44188"
    std::string debugDescription() const;

    friend bool operator==(const Recipient&, const Recipient&) = default;

private:
    RawValue raw_{};
};

// The peer that announced itself (the model's `Server`): where the announcement came from, that
// address as text, and the node name it gave.
Server announcedServer(const Recipient& sender, std::string name);
// The endpoint bytes a `Server` keeps.
std::vector<std::uint8_t> endpointBytes(const Recipient& recipient);

} // namespace tandrel

template <> struct std::hash<tandrel::Recipient> {
    std::size_t operator()(const tandrel::Recipient& recipient) const noexcept {
        const auto& raw = recipient.rawValue();
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    }
};
