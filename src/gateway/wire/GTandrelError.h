#pragma once
// Failures of the gateway's payload decoding (the record decoders raise CodingError themselves).
#include <stdexcept>
#include <string>

namespace tandrel {

struct GTandrelError : std::runtime_error {
    enum class Kind { unknownPayloadFormat, decompressionFailure };

    GTandrelError(Kind kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
    Kind kind;
};

} // namespace tandrel
