#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace tandrel {

enum class DecompressionError {
    // The input is not a complete, well-formed stream of the algorithm.
    malformed,
    // The stream would decode to more than the caller allows.
    outputTooLarge,
    // The stream asks for more decoder memory (an xz dictionary) than a decoder may take.
    needsTooMuchMemory,
};

std::string_view describe(DecompressionError error);

// Decompressed bytes, or why there are none.
class DecompressionResult {
public:
    DecompressionResult(std::vector<std::uint8_t> bytes) : value_(std::move(bytes)) {}
    DecompressionResult(DecompressionError error) : value_(error) {}
    // The first bytes of a stream that holds more.
    static DecompressionResult prefix(std::vector<std::uint8_t> bytes) {
        DecompressionResult result(std::move(bytes));
        result.whole_ = false;
        return result;
    }

    bool ok() const { return std::holds_alternative<std::vector<std::uint8_t>>(value_); }
    explicit operator bool() const { return ok(); }
    // Only when ok(): the bytes are all the stream holds, its end reached and checked. False when
    // decoding stopped at the length the caller asked for, with more output to come.
    bool whole() const { return whole_; }

    // Only when ok().
    const std::vector<std::uint8_t>& bytes() const& { return std::get<std::vector<std::uint8_t>>(value_); }
    std::vector<std::uint8_t>&& bytes() && { return std::get<std::vector<std::uint8_t>>(std::move(value_)); }
    // Only when !ok().
    DecompressionError error() const { return std::get<DecompressionError>(value_); }

private:
    std::variant<std::vector<std::uint8_t>, DecompressionError> value_;
    bool whole_ = true;
};

} // namespace tandrel
