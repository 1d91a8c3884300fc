/*
 * Maps each decompression error to a short English sentence.
 */
#include "gateway/compression/DecompressionResult.h"

namespace tandrel {

std::string_view describe(DecompressionError error) {
    switch (error) {
    case DecompressionError::malformed:
        return "compressed data is malformed or truncated";
    case DecompressionError::outputTooLarge:
        return "decompressed data would exceed the allowed size";
    case DecompressionError::needsTooMuchMemory:
        return "the compressed data needs more memory than allowed";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown decompression error";
}

} // namespace tandrel
