#pragma once
// How much memory decoding one received payload may take: a bound relative to its bytes as they
// arrived (compressed or not), so that a small datagram cannot decode to a large tree, and a pool
// that every payload being decoded at once in this process draws on, so that many large posts
// decoding together stay within one bound. Safe from any thread.
#include "model/foundation/coding/DecodingBudget.h"

#include <cstddef>

namespace tandrel {

// A payload may decode to this many times its received bytes (a controller's compressed states
// decode to about 160 times theirs),
inline constexpr std::size_t decodedBytesPerReceivedByte = 1024;
// and always to this much, and never to more than that (the largest payload a peer may send,
// maximumPayloadBytes of JSON, decodes to about 80 MiB).
inline constexpr std::size_t leastDecodedPayloadBytes = std::size_t(4) << 20;
inline constexpr std::size_t mostDecodedPayloadBytes = std::size_t(96) << 20;
// The payloads being decoded at once, together: two of the largest.
inline constexpr std::size_t payloadsBeingDecodedBytes = 2 * mostDecodedPayloadBytes;

std::size_t decodedPayloadLimit(std::size_t receivedBytes);

// The pool of payloadsBeingDecodedBytes shared by the whole process.
DecodingPool& payloadDecodingPool();

} // namespace tandrel
