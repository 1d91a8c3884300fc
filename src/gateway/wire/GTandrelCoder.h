#pragma once
// The twelve payload formats of gateway messages: a JSON or binary property-list serialisation,
// uncompressed or compressed with one of five algorithms. On the wire a format is named by one
// marker byte after the magic; over HTTP by its content type. Both names are the peers' own.
#include "gateway/compression/Compression.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tandrel {

enum class GTandrelCoder {
    json,
    jsonLZMA,
    jsonZlib,
    jsonLZ4,
    jsonRawLZ4,
    jsonLZFSE,
    plist,
    plistLZMA,
    plistZlib,
    plistLZ4,
    plistRawLZ4,
    plistLZFSE,
};

inline constexpr std::array allGTandrelCoders{
    GTandrelCoder::json,     GTandrelCoder::jsonLZMA,    GTandrelCoder::jsonZlib,
    GTandrelCoder::jsonLZ4,  GTandrelCoder::jsonRawLZ4,  GTandrelCoder::jsonLZFSE,
    GTandrelCoder::plist,    GTandrelCoder::plistLZMA,   GTandrelCoder::plistZlib,
    GTandrelCoder::plistLZ4, GTandrelCoder::plistRawLZ4, GTandrelCoder::plistLZFSE,
};

char marker(GTandrelCoder coder);
// None for a byte outside the table.
std::optional<GTandrelCoder> coderForMarker(char marker);

std::string_view contentType(GTandrelCoder coder);
// Exact, case-sensitive comparison; none for any other text.
std::optional<GTandrelCoder> coderForContentType(std::string_view contentType);

// The name of the case, for messages and benchmarks.
std::string_view coderName(GTandrelCoder coder);

bool isPropertyListFamily(GTandrelCoder coder);
// json or plist: the uncompressed format of the coder's family.
GTandrelCoder uncompressedCoder(GTandrelCoder coder);
// The coder's algorithm; none for json and plist.
std::optional<CompressionAlgorithm> compressionAlgorithm(GTandrelCoder coder);

} // namespace tandrel
