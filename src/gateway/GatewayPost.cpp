/*
 * Builds a timed HTTP post for a gateway message and sends it, putting the peer in purgatory when
 * the post fails.
 */
#include "gateway/GatewayPost.h"

#include <algorithm>
#include <string>

namespace tandrel {

std::chrono::milliseconds postTimeout(std::size_t bodyBytes) {
    using std::chrono::milliseconds;
    // Capping the byte count first keeps a huge size from wrapping as a signed count: 400 bytes
    // gives 1.5 s, 8,000 gives 8 s, 2 MB gives 15 s.
    return std::clamp(milliseconds(std::min<std::size_t>(bodyBytes, 15'000)), milliseconds(1'500),
                      milliseconds(15'000));
}

HTTPPostRequest gatewayPostRequest(std::string_view command, GTandrelCoder coder, Bytes payload,
                                   const Recipient& to) {
    auto timeout = postTimeout(payload.size());
    return HTTPPostRequest{"http://" + to.debugDescription() + "/Gtandrel/" + std::string(command),
                           std::string(contentType(coder)), std::move(payload), timeout};
}

void postMessage(std::string_view command, GTandrelCoder coder, Bytes payload, const Recipient& to,
                 HTTPPoster& poster, Purgatory& purgatory) {
    poster.post(gatewayPostRequest(command, coder, std::move(payload), to),
                [to, &purgatory](std::optional<int> status) {
                    // No status at all also differs from 200, so a post with no response counts as
                    // failed.
                    if (status != 200)
                        purgatory.putInPurgatory(to);
                });
}

} // namespace tandrel
