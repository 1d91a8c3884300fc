#pragma once

#include "gateway/compression/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The bit streams of FSE-coded payloads. The writer fills bits upwards from the start of the
// payload; the reader takes them back from the end, most recent first, so symbols written in
// reverse come out in order.

namespace tandrel::fse {

class OutStream {
public:
    // The buffer must hold the whole payload plus 8 bytes.
    explicit OutStream(std::uint8_t* begin) : begin_(begin), next_(begin) {}

    // At most 56 bits may be pushed between flushes.
    void push(int count, std::uint64_t bits) {
        accum_ |= bits << pending_;
        pending_ += count;
    }

    void flush() {
        byteorder::storeLe64(next_, accum_);
        const int bytes = pending_ >> 3;
        next_ += bytes;
        accum_ >>= 8 * bytes; // fewer than 8 bytes: at most 63 bits were pending
        pending_ &= 7;
    }

    // Writes the last partial byte (zero padded above) and returns the bit count the reader starts
    // from: 0, or minus the number of padding bits (-7..-1).
    int finish() {
        flush();
        const int bytes = (pending_ + 7) >> 3;
        byteorder::storeLe64(next_, accum_);
        next_ += bytes;
        const int finalBits = pending_ - 8 * bytes;
        accum_ = 0;
        pending_ = 0;
        return finalBits;
    }

    std::size_t size() const { return static_cast<std::size_t>(next_ - begin_); }

private:
    std::uint8_t* begin_;
    std::uint8_t* next_;
    std::uint64_t accum_ = 0;
    int pending_ = 0;
};

class InStream {
public:
    // finalBits is the writer's finish() result. Fails when the padding bits are not zero.
    bool init(std::span<const std::uint8_t> payload, int finalBits) {
        if (finalBits < -7 || finalBits > 0)
            return false;
        data_ = payload.data();
        const int loaded = finalBits == 0 ? 7 : 8;
        next_ = static_cast<std::ptrdiff_t>(payload.size());
        accum_ = 0;
        available_ = 0;
        loadBytes(loaded);
        available_ = 8 * loaded + finalBits;
        return available_ == 64 || (accum_ >> available_) == 0;
    }

    // Afterwards at least 56 bits can be pulled.
    void refill() {
        const int bytes = (63 - available_) >> 3;
        if (bytes == 0)
            return;
        if (next_ >= bytes) {
            next_ -= bytes;
            const int bits = 8 * bytes;
            accum_ =
                (accum_ << bits) | (byteorder::readLe64(data_ + next_) & ((std::uint64_t(1) << bits) - 1));
            available_ += bits;
        } else {
            loadBytes(bytes);
            available_ += 8 * bytes;
        }
    }

    std::uint32_t pull(int count) {
        available_ -= count;
        const auto result = static_cast<std::uint32_t>(accum_ >> available_);
        accum_ &= (std::uint64_t(1) << available_) - 1;
        return result;
    }

    // True once more bits were pulled than the payload holds (the reader then fed zeros).
    bool overrun() const { return next_ * 8 + available_ < 0; }

private:
    // Near the start of the payload, bytes before it read as zero; overrun() tells if any was used.
    void loadBytes(int count) {
        for (int i = 0; i < count; ++i) {
            --next_;
            accum_ = (accum_ << 8) | (next_ >= 0 ? data_[next_] : 0);
        }
    }

    const std::uint8_t* data_ = nullptr;
    std::ptrdiff_t next_ = 0; // payload bytes not yet loaded (negative: zeros were fed)
    std::uint64_t accum_ = 0;
    int available_ = 0;
};

} // namespace tandrel::fse
