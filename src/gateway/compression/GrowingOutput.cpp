/*
 * Backs streaming decoders with a buffer that doubles only when the committed bytes fill it.
 * Growth is capped at limit + 1, so one extra byte reveals overflow, and take() trims the buffer
 * to what was committed.
 */
#include "gateway/compression/GrowingOutput.h"

#include <algorithm>

namespace tandrel {

GrowingOutput::GrowingOutput(OutputLimit limit, std::size_t firstCapacity)
    : limit_(limit), firstCapacity_(std::max<std::size_t>(firstCapacity, 64)) {}

std::span<std::uint8_t> GrowingOutput::space() {
    if (used_ == buffer_.size()) {
        // With a limit of the largest size_t, limit + 1 wraps to 0, and the max keeps the limit
        // itself as the cap.
        const std::size_t ceiling = std::max(limit_.bytes, limit_.bytes + 1); // no limit wraps to none

        // Example with a limit of 100: the first growth gives 64 bytes, and the next gives
        // min(128, 101) = 101.
        const std::size_t grown = buffer_.empty() ? firstCapacity_ : buffer_.size() * 2;
        buffer_.resize(std::min(grown, ceiling));
    }
    return std::span(buffer_).subspan(used_);
}

std::vector<std::uint8_t> GrowingOutput::take() && {
    buffer_.resize(used_);
    return std::move(buffer_);
}

DecompressionResult GrowingOutput::takeOverLimit() && {
    if (!limit_.stopsShort())
        return DecompressionError::outputTooLarge;
    // Drops the one byte past the limit that revealed the overflow, leaving exactly limit_.bytes.
    used_ = limit_.bytes;
    return DecompressionResult::prefix(std::move(*this).take());
}

} // namespace tandrel
