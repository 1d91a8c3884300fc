#pragma once
// The gateway datagram: "Gtandrel", one marker byte naming the payload format, the command word,
// one space, then the payload to the end of the datagram. No length, checksum or terminator.
// Stateless: safe on any thread.
#include "gateway/wire/GTandrelMessage.h"
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/ReceivingScreens.h"
#include "model/foundation/RepeatedLines.h"

#include <atomic>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tandrel {

inline constexpr std::string_view datagramMagic = "Gtandrel";
// The most one UDP datagram over IPv4 can carry.
inline constexpr std::size_t maximumDatagramBytes = 65507;

// What decoding a payload may cost and did cost. Whatever the outcome, the receiver holds the work
// against the sender: a payload that decodes costs as much as one that is refused.
struct PayloadWork {
    // In: the most the decode may cost before it is refused (on top of the command's own bounds),
    // and a flag that, once set, refuses it at its next charge.
    std::size_t allowed = std::numeric_limits<std::size_t>::max();
    const std::atomic<bool>* abandon = nullptr;
    // In: a bound of the same kind that is no allowance of the sender's but what its payload may
    // cost (the followed controller's datagram): a decode past it is refused for its size.
    std::size_t most = std::numeric_limits<std::size_t>::max();
    // Out: bytes decompressed (or read, when uncompressed) and bytes charged to the decoding budget.
    std::size_t bytes = 0;
    // Out: whether the payload was refused (the message may still be made, as a scan or
    // subscription without payload).
    bool refused = false;
    // Out: whether it was refused for what its sender may still cost (the allowance), not for itself.
    bool unaffordable = false;
};

// A datagram's parts, when it has the magic, a known marker and the space after the command word.
struct DatagramParts {
    std::string_view command;
    GTandrelCoder coder;
    std::span<const std::uint8_t> payload;
};
std::optional<DatagramParts> splitDatagram(std::span<const std::uint8_t> datagram);

// Whether a command carries screen states (heavy, kept apart from the notices: "ann", "scan", "sub").
bool carriesStates(std::string_view command);

// Logs a payload's failure, through `failures` when given, so that a flood logs a few lines.
void logDecodeFailure(RepeatedLines* failures, std::string line);

// Magic, marker of `coder`, command word, space, payload.
Bytes datagramBytes(std::string_view command, GTandrelCoder coder, std::span<const std::uint8_t> payload);

// The message of a datagram; none when it lacks the magic, a known marker, the space after the
// command word or a known command, or when its payload is unusable (see makeMessage). Never logs
// a malformed frame: a flood of junk must not flood the log.
std::optional<GTandrelMessage> parseDatagram(std::span<const std::uint8_t> datagram,
                                             const ReceivingScreens* screens = nullptr,
                                             RepeatedLines* failures = nullptr, PayloadWork* work = nullptr);

// Decodes `payload` for a command word (compared exactly). An "ann", "state-update" or "set-state"
// whose payload fails gives none and logs "Error processing <command>: <error>"; a "scan" or "sub"
// whose payload fails is the command without payload; an unknown word gives none silently.
// With `screens`, states for other screens are skipped undecoded: the "state-update" entries of
// other players, the "set-state" groups that name none of them. A payload decompresses within
// maximumPayloadBytes and decodes within mostDecodedPayloadBytes ("ann", "scan" and "sub" within
// mostDecompressedNoticeBytes and mostDecodedNoticeBytes), and within what `work` allows, drawing
// on payloadDecodingPool; past any of them it has failed. With `failures`, the log lines of failed payloads
// pass through it, so that a flood logs a few lines. With `work`, what the decode cost is told
// there. Memory a large refused decode took is given back to the system.
std::optional<GTandrelMessage> makeMessage(std::string_view command, std::span<const std::uint8_t> payload,
                                           GTandrelCoder coder, const ReceivingScreens* screens = nullptr,
                                           RepeatedLines* failures = nullptr, PayloadWork* work = nullptr);

} // namespace tandrel
