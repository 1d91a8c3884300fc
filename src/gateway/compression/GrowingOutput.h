#pragma once

#include "gateway/compression/DecompressionResult.h"
#include "gateway/compression/OutputLimit.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// Output of a streaming decoder that does not know the decoded size: grows by doubling, but never
// past limit + 1 bytes, so a stream that exceeds the limit is caught after one byte too many.
class GrowingOutput {
public:
    GrowingOutput(OutputLimit limit, std::size_t firstCapacity);

    // Room for the decoder's next write; never empty while the limit holds.
    std::span<std::uint8_t> space();
    void commit(std::size_t written) { used_ += written; }
    bool overLimit() const { return used_ > limit_.bytes; }
    std::vector<std::uint8_t> take() &&;
    // Once overLimit(): the refusal, or the bytes up to the limit as a prefix.
    DecompressionResult takeOverLimit() &&;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    OutputLimit limit_;
    std::size_t firstCapacity_;
};

} // namespace tandrel
