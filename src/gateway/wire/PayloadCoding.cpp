/*
 * Turns payload trees into wire bytes and back. Encoding writes JSON text, or a binary property
 * list with its "bplist" header removed. It moves large uncompressed requests to their LZFSE
 * variant and compresses only when the payload is long enough and shrinks, returning the coder
 * actually used. Decoding undoes these steps: it decompresses when the coder names an algorithm,
 * then restores the header or checks the JSON text before parsing with the caller's top-level key
 * filter. Failures are thrown as CodingError or GTandrelError.
 */
#include "gateway/wire/PayloadCoding.h"

#include <cmath>
#include <string>
#include <string_view>

namespace tandrel {
namespace {

// Peers cut this off a binary property list before sending and put it back before reading.
constexpr std::string_view plistPrefix = "bplist";

// Walks arrays and objects depth-first and stops at the first floating-point NaN or infinity;
// integers, strings and booleans never count.
bool hasNonFiniteNumber(const Json& tree) {
    if (tree.is_number_float())
        return !std::isfinite(tree.get<double>());
    if (tree.is_structured())
        for (const auto& element : tree)
            if (hasNonFiniteNumber(element))
                return true;
    return false;
}

Bytes serializeJson(const Json& tree) {
    // The encoder would write null in place of NaN or infinity, and the peer would then reject the
    // whole record; refusing here keeps the failure on the sender's side.
    if (hasNonFiniteNumber(tree))
        throw CodingError("JSON has no form for a number that is not finite.");
    std::string text = jsonText(tree);
    return Bytes(text.begin(), text.end());
}

// Rejects encoder output that does not begin with the six "bplist" bytes, then returns everything
// after them.
Bytes serializePropertyList(const Json& tree) {
    Bytes list = plistBytes(tree, PlistFormat::binary);
    if (list.size() < plistPrefix.size() ||
        std::string_view(reinterpret_cast<const char*>(list.data()), plistPrefix.size()) != plistPrefix)
        throw CodingError("The property-list encoder wrote no binary property list.");
    return Bytes(list.begin() + plistPrefix.size(), list.end());
}

} // namespace

Bytes serializePayloadTree(const Json& tree, GTandrelCoder coder) {
    return isPropertyListFamily(coder) ? serializePropertyList(tree) : serializeJson(tree);
}

// An empty result counts as failure; an output equal in size to the input is kept, so 1000 bytes
// to 1000 passes but 1000 to 1001 is refused.
std::optional<Bytes> compressBuffer(std::span<const std::uint8_t> input, CompressionAlgorithm algorithm) {
    Bytes compressed = compress(algorithm, input);
    // The output never grows past the input: a payload that does not shrink goes as it is.
    if (compressed.empty() || compressed.size() > input.size())
        return std::nullopt;
    return compressed;
}

// A jsonZlib payload under minimumCompressedPayloadBytes, or one that zlib cannot shrink, goes out
// as json; callers must send the returned coder, not the one they asked for.
EncodedPayload compressPayload(Bytes serialized, GTandrelCoder coder) {
    auto algorithm = compressionAlgorithm(coder);
    if (!algorithm || serialized.size() < minimumCompressedPayloadBytes)
        return {uncompressedCoder(coder), std::move(serialized)};
    if (auto compressed = compressBuffer(serialized, *algorithm))
        return {coder, std::move(*compressed)};
    return {uncompressedCoder(coder), std::move(serialized)};
}

// Only uncompressed requests are moved to LZFSE, and within their own family; a request that
// already names an algorithm keeps it. The size tested is the serialized one, before compression.
EncodedPayload encodePayloadTree(const Json& tree, GTandrelCoder requested) {
    Bytes serialized = serializePayloadTree(tree, requested);
    GTandrelCoder coder = requested;
    if (serialized.size() >= lzfsePromotionPayloadBytes) {
        if (coder == GTandrelCoder::json)
            coder = GTandrelCoder::jsonLZFSE;
        if (coder == GTandrelCoder::plist)
            coder = GTandrelCoder::plistLZFSE;
    }
    return compressPayload(std::move(serialized), coder);
}

void throwDecompressionFailure(DecompressionError error) {
    throw GTandrelError(GTandrelError::Kind::decompressionFailure,
                        "The payload does not decompress (" + std::string(describe(error)) + ").");
}

// Any error from decompress becomes a decompressionFailure GTandrelError whose text carries
// describe(error); mostDecompressed is passed through as the output bound.
Bytes decompressBuffer(std::span<const std::uint8_t> input, CompressionAlgorithm algorithm,
                       std::size_t mostDecompressed) {
    DecompressionResult result = decompress(algorithm, input, mostDecompressed);
    if (!result)
        throwDecompressionFailure(result.error());
    return std::move(result).bytes();
}

// Coders with no algorithm parse the received bytes directly, without a copy.
Json decodePayloadTree(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                       const TopLevelKeyFilter& keep) {
    if (auto algorithm = compressionAlgorithm(coder))
        return parsePayloadTree(decompressBuffer(payload, *algorithm), coder, keep);
    return parsePayloadTree(payload, coder, keep);
}

// A NUL byte anywhere in the text, trailing ones included, refuses the whole payload.
void requireWholeJsonText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        throw CodingError("The JSON text holds a NUL byte.");
}

// The JSON branch reads the bytes in place; the plist branch copies them behind a fresh "bplist"
// header, so it allocates the payload's size plus six bytes.
Json parsePayloadTree(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                      const TopLevelKeyFilter& keep) {
    if (!isPropertyListFamily(coder)) {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        requireWholeJsonText(text);
        return parseJsonText(text, keep);
    }
    Bytes list(plistPrefix.begin(), plistPrefix.end());
    list.insert(list.end(), payload.begin(), payload.end());
    return parsePlist(list, keep);
}

} // namespace tandrel
