#pragma once
// How much memory decoding one received payload may take, and a pool that every payload being
// decoded at once in this process draws on, so that many large posts decoding together stay within
// one bound. Safe from any thread.
//
// The bound is absolute. A controller's own states compress a hundredfold and more (settings
// repeat from layer to layer), and their trees weigh several times their text, so no ratio of
// decoded to received bytes admits every honest state while still meaning something.
#include "model/foundation/coding/DecodingBudget.h"

#include <cstddef>

namespace tandrel {

inline constexpr std::size_t mostDecodedPayloadBytes = largestShowDecodedBytes;
// An announcement, scan or subscription: a node's facts and screens, a few kilobytes from any
// honest peer. A scan or subscription refused is still answered, so its decode must stay cheap.
inline constexpr std::size_t mostDecodedNoticeBytes = std::size_t(4) << 20;
// What a notice may decompress to: a node's facts are a few kilobytes, and any more is only work.
// Far below maximumPayloadBytes, so that a scan, however compressed, stays cheap to answer.
inline constexpr std::size_t mostDecompressedNoticeBytes = std::size_t(1) << 20;
// What a state costs at least, however small: the main thread applies it, keeps it and answers it.
// A flood of small valid states then owes as a flood of costly ones would.
inline constexpr std::size_t leastStateWorkBytes = std::size_t(64) << 10;
// The payloads being decoded at once, together: two of the largest.
inline constexpr std::size_t payloadsBeingDecodedBytes = 2 * mostDecodedPayloadBytes;

// The pool of payloadsBeingDecodedBytes shared by the whole process.
DecodingPool& payloadDecodingPool();

} // namespace tandrel
