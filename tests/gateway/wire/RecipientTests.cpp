// Peer addresses: the 16-byte layout peers share, dotted text in and out, IPv4-mapped IPv6
// senders.
#include "gateway/wire/Recipient.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The raw value follows the BSD sockaddr_in layout: length 16, family 2, the port big-endian
// (0xAC9C is 44188), the four address bytes, then eight zero bytes. Equality takes the port into
// account.
TEST(RecipientTest, KeepsThePeersSocketAddressLayout) {
    Recipient recipient("10.0.0.7", 44188);
    Recipient::RawValue expected{16, 2, 0xAC, 0x9C, 10, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(recipient.rawValue(), expected);
    EXPECT_EQ(recipient.debugDescription(), "10.0.0.7:44188");
    EXPECT_EQ(recipient.ipv4String(), "10.0.0.7");
    EXPECT_EQ(Recipient(recipient.socketAddress()), recipient);
    EXPECT_FALSE(recipient.isBroadcast());
    EXPECT_NE(recipient, Recipient("10.0.0.7", 48184));
}

// fromRawValue accepts only these 16 bytes with family 2 and length 16. A changed family byte, a
// changed length byte, a 15-byte prefix and an empty vector all give nothing.
TEST(RecipientTest, EndpointBytesOfAServerReadBackOnlyAsIPv4SocketAddresses) {
    Recipient recipient("10.0.0.7", 44188);
    auto bytes = endpointBytes(recipient);
    EXPECT_EQ(Recipient::fromRawValue(bytes), recipient);
    EXPECT_EQ(announcedServer(recipient, "Stage").endpoint, bytes);
    auto wrongFamily = bytes;
    wrongFamily[1] = 30;
    auto wrongLength = bytes;
    wrongLength[0] = 28;
    for (const auto& bad :
         {wrongFamily, wrongLength, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1),
          std::vector<std::uint8_t>{}})
        EXPECT_EQ(Recipient::fromRawValue(bad), std::nullopt);
}

// Any host text that is not a dotted IPv4 address becomes the broadcast recipient. This covers
// IPv6 text, names, three-part addresses and the empty string.
TEST(RecipientTest, TextThatIsNoIPv4AddressMeansBroadcast) {
    for (const char* host : {"fe80::1", "studio.local", "10.0.0", ""}) {
        EXPECT_TRUE(Recipient(host, 1).isBroadcast()) << host;
    }
    EXPECT_EQ(Recipient("255.255.255.255", 9).debugDescription(), "255.255.255.255:9");
}

// An IPv4-mapped IPv6 sender reads as its IPv4 address. Plain IPv6 senders, text that is not an
// address, and a mapped address with an octet over 255 give nothing.
TEST(RecipientTest, RemoteAddressesOfHTTPSenders) {
    EXPECT_EQ(Recipient::fromRemoteAddress("192.168.1.20", 48184), Recipient("192.168.1.20", 48184));
    EXPECT_EQ(Recipient::fromRemoteAddress("::ffff:192.168.1.20", 48184), Recipient("192.168.1.20", 48184));
    for (const char* text : {"::1", "fe80::1", "2001:db8::7", "", "not an address", "::ffff:300.1.1.1"}) {
        EXPECT_EQ(Recipient::fromRemoteAddress(text, 48184), std::nullopt) << text;
    }
}

} // namespace
} // namespace tandrel
