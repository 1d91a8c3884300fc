#pragma once
// A gateway message carried as an HTTP post, for a payload too large for a datagram: the body is
// the payload exactly as it would follow the command word in a datagram, its format named by the
// "Content-Type" header. A peer that does not answer 200 goes to the purgatory.
#include "gateway/HTTPPoster.h"
#include "gateway/Purgatory.h"
#include "gateway/wire/GTandrelCoder.h"
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/Recipient.h"

#include <chrono>
#include <string_view>

namespace tandrel {

// 1 ms per byte of body, at least 1.5 s and at most 15 s.
std::chrono::milliseconds postTimeout(std::size_t bodyBytes);

// POST "http://<address>:<port>/Gtandrel/<command>" with the coder's content type.
HTTPPostRequest gatewayPostRequest(std::string_view command, GTandrelCoder coder, Bytes payload,
                                   const Recipient& to);

// Starts the post and returns at once; any answer but 200, or none, puts `to` into `purgatory`.
// `purgatory` must outlive the post.
void postMessage(std::string_view command, GTandrelCoder coder, Bytes payload, const Recipient& to,
                 HTTPPoster& poster, Purgatory& purgatory);

} // namespace tandrel
