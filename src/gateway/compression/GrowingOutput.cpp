#include "gateway/compression/GrowingOutput.h"

#include <algorithm>

namespace tandrel {

GrowingOutput::GrowingOutput(std::size_t limit, std::size_t firstCapacity)
    : limit_(limit), firstCapacity_(std::max<std::size_t>(firstCapacity, 64)) {}

std::span<std::uint8_t> GrowingOutput::space() {
    if (used_ == buffer_.size()) {
        const std::size_t ceiling = limit_ + 1;
        const std::size_t grown = buffer_.empty() ? firstCapacity_ : buffer_.size() * 2;
        buffer_.resize(std::min(grown, ceiling));
    }
    return std::span(buffer_).subspan(used_);
}

std::vector<std::uint8_t> GrowingOutput::take() && {
    buffer_.resize(used_);
    return std::move(buffer_);
}

} // namespace tandrel
