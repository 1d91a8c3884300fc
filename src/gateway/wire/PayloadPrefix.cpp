/*
 * Takes up to `most` leading bytes of a payload's serialisation, copying them when the coder has
 * no compression and decompressing only that far otherwise.
 */
#include "gateway/wire/PayloadCoding.h"

#include <algorithm>

namespace tandrel {

std::optional<PayloadPrefix> payloadPrefix(GTandrelCoder coder, std::span<const std::uint8_t> payload,
                                           std::size_t most) {
    auto algorithm = compressionAlgorithm(coder);
    if (!algorithm)
        return PayloadPrefix{
            Bytes(payload.begin(), payload.begin() + std::ptrdiff_t(std::min(most, payload.size()))),
            payload.size() <= most};
    // A result that tests false gives none rather than a partial prefix.
    DecompressionResult result = decompressPrefix(*algorithm, payload, most);
    if (!result)
        return std::nullopt;
    const bool whole = result.whole();
    return PayloadPrefix{std::move(result).bytes(), whole};
}

} // namespace tandrel
