#pragma once

#include <cstddef>

namespace tandrel {

// How far a decoder may write, and what it does with a stream that holds more: refuse it whole
// (outputTooLarge), or give the bytes up to the limit as a prefix. Both run the same decoding loop,
// so a prefix is checked exactly as far as a refusal would have read.
struct OutputLimit {
    enum class Past { refuse, stop };

    std::size_t bytes;
    Past past = Past::refuse;

    bool stopsShort() const { return past == Past::stop; }
};

} // namespace tandrel
