#include "gateway/wire/PayloadBudget.h"

#include <algorithm>

namespace tandrel {

std::size_t decodedPayloadLimit(std::size_t receivedBytes) {
    std::size_t scaled = receivedBytes > mostDecodedPayloadBytes / decodedBytesPerReceivedByte
                             ? mostDecodedPayloadBytes
                             : receivedBytes * decodedBytesPerReceivedByte;
    return std::clamp(scaled, leastDecodedPayloadBytes, mostDecodedPayloadBytes);
}

DecodingPool& payloadDecodingPool() {
    static DecodingPool pool(payloadsBeingDecodedBytes);
    return pool;
}

} // namespace tandrel
