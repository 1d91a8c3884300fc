/*
 * Maps each of the twelve payload formats to its wire marker byte, HTTP content type, name and
 * compression algorithm through one constant table. Lookups by coder index the table by the enum's
 * value, so the rows must stay in enum order. Lookups by marker or content type scan every row and
 * give the first match, or none. The family tests rely on the enum placing every plist case after
 * every json case.
 */
#include "gateway/wire/GTandrelCoder.h"

#include <cstddef>

namespace tandrel {
namespace {

// One format's fields; json and plist carry no algorithm, and every marker and content type
// appears in only one row.
struct CoderRow {
    GTandrelCoder coder;
    char marker;
    std::string_view contentType;
    std::string_view name;
    std::optional<CompressionAlgorithm> algorithm;
};

using Algorithm = CompressionAlgorithm;

// In the order of GTandrelCoder.
constexpr std::array<CoderRow, 12> rows{{
    {GTandrelCoder::json, ' ', "application/json", "json", std::nullopt},
    {GTandrelCoder::jsonLZMA, '.', "application/x-json+lzma", "jsonLZMA", Algorithm::lzma},
    {GTandrelCoder::jsonZlib, ':', "application/x-json+zlib", "jsonZlib", Algorithm::zlib},
    {GTandrelCoder::jsonLZ4, '@', "application/x-json+lz4", "jsonLZ4", Algorithm::lz4},
    {GTandrelCoder::jsonRawLZ4, '#', "application/x-json+lz4raw", "jsonRawLZ4", Algorithm::lz4Raw},
    {GTandrelCoder::jsonLZFSE, '$', "application/x-json+lzfse", "jsonLZFSE", Algorithm::lzfse},
    {GTandrelCoder::plist, '/', "application/x-plist", "plist", std::nullopt},
    {GTandrelCoder::plistLZMA, ',', "application/x-plist+lzma", "plistLZMA", Algorithm::lzma},
    {GTandrelCoder::plistZlib, ';', "application/x-plist+zlib", "plistZlib", Algorithm::zlib},
    {GTandrelCoder::plistLZ4, '&', "application/x-plist+lz4", "plistLZ4", Algorithm::lz4},
    {GTandrelCoder::plistRawLZ4, '*', "application/x-plist+lz4raw", "plistRawLZ4", Algorithm::lz4Raw},
    {GTandrelCoder::plistLZFSE, '%', "application/x-plist+lzfse", "plistLZFSE", Algorithm::lzfse},
}};

// Indexes by the enum's underlying value: plistZlib is 8 and reads rows[8], which holds only
// because the table lists the cases in enum order.
const CoderRow& row(GTandrelCoder coder) {
    return rows[static_cast<std::size_t>(coder)];
}

} // namespace

char marker(GTandrelCoder coder) {
    return row(coder).marker;
}

// Linear search over the table: ':' gives jsonZlib, ' ' gives json, and a byte in no row, such as
// 'x', gives none.
std::optional<GTandrelCoder> coderForMarker(char marker) {
    for (const auto& entry : rows)
        if (entry.marker == marker)
            return entry.coder;
    return std::nullopt;
}

std::string_view contentType(GTandrelCoder coder) {
    return row(coder).contentType;
}

std::optional<GTandrelCoder> coderForContentType(std::string_view contentType) {
    for (const auto& entry : rows)
        if (entry.contentType == contentType)
            return entry.coder;
    return std::nullopt;
}

std::string_view coderName(GTandrelCoder coder) {
    return row(coder).name;
}

// Compares enum positions: json cases are 0 to 5 and plist cases 6 to 11, so adding a case out of
// that order breaks this test.
bool isPropertyListFamily(GTandrelCoder coder) {
    return coder >= GTandrelCoder::plist;
}

// plistLZ4 gives plist and jsonRawLZ4 gives json; this is the fallback when compression is skipped
// or does not shrink.
GTandrelCoder uncompressedCoder(GTandrelCoder coder) {
    return isPropertyListFamily(coder) ? GTandrelCoder::plist : GTandrelCoder::json;
}

std::optional<CompressionAlgorithm> compressionAlgorithm(GTandrelCoder coder) {
    return row(coder).algorithm;
}

} // namespace tandrel
