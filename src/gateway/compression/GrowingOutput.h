#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tandrel {

// Output of a streaming decoder that does not know the decoded size: grows by doubling, but never
// past limit + 1 bytes, so a stream that exceeds the limit is caught after one byte too many.
class GrowingOutput {
public:
    GrowingOutput(std::size_t limit, std::size_t firstCapacity);

    // Room for the decoder's next write; never empty while the limit holds.
    std::span<std::uint8_t> space();
    void commit(std::size_t written) { used_ += written; }
    bool overLimit() const { return used_ > limit_; }
    std::vector<std::uint8_t> take() &&;

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::size_t limit_;
    std::size_t firstCapacity_;
};

} // namespace tandrel
