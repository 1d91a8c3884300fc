#pragma once
// How a payload record becomes the bytes after the command word, and back: JSON text or a binary
// property list without its leading "bplist", compressed when the format says so and it pays.
// Stateless: safe on any thread.
#include "gateway/wire/GTandrelCoder.h"
#include "gateway/wire/GTandrelError.h"
#include "model/foundation/coding/Coding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tandrel {

using Bytes = std::vector<std::uint8_t>;

// Shorter payloads go uncompressed: they fit one Ethernet frame as they are.
inline constexpr std::size_t minimumCompressedPayloadBytes = 1473;
// Payloads this long requested uncompressed go as LZFSE of their family.
inline constexpr std::size_t lzfsePromotionPayloadBytes = 9001;
// No payload decompresses (nor arrives over HTTP) larger than this, so a small datagram cannot make
// the receiver allocate without bound; the JSON of the largest show a controller is expected to push
// (3,000 slides of 16 layers, every setting set) takes about 36 MB.
inline constexpr std::size_t maximumPayloadBytes = std::size_t(64) << 20;

struct EncodedPayload {
    GTandrelCoder coder; // the format that goes out, which may differ from the one requested
    Bytes bytes;
};

// The payload's bytes: JSON text, or a binary property list with its first six bytes cut off.
// Throws CodingError when the tree cannot take that form (JSON has no non-finite numbers).
Bytes serializePayloadTree(const Json& tree, GTandrelCoder coder);

// The compressed bytes under `coder`, or `serialized` unchanged under the uncompressed format of its
// family: when the payload is short, the coder uncompressed, or compressing does not make it smaller.
EncodedPayload compressPayload(Bytes serialized, GTandrelCoder coder);

// Serialisation, LZFSE promotion of long uncompressed requests, then compression.
EncodedPayload encodePayloadTree(const Json& tree, GTandrelCoder requested);

// The compressed bytes when they are no longer than the input, else none.
std::optional<Bytes> compressBuffer(std::span<const std::uint8_t> input, CompressionAlgorithm algorithm);

// Throws GTandrelError (decompressionFailure) saying why a stream did not decompress.
[[noreturn]] void throwDecompressionFailure(DecompressionError error);

// Throws GTandrelError (decompressionFailure) for a malformed stream or one that would exceed
// `mostDecompressed`.
Bytes decompressBuffer(std::span<const std::uint8_t> input, CompressionAlgorithm algorithm,
                       std::size_t mostDecompressed = maximumPayloadBytes);

// The first bytes of a payload's serialisation, and whether they are all of it.
struct PayloadPrefix {
    Bytes bytes;
    bool whole = false;
};

// Up to `most` first bytes of the payload's serialisation, at a cost bounded by `most`, not by the
// whole stream nor by what its blocks claim. None where the stream is malformed or cut short within
// them: its decode fails as early.
std::optional<PayloadPrefix> payloadPrefix(GTandrelCoder coder, std::span<const std::uint8_t> payload,
                                           std::size_t most);

// Throws CodingError when JSON text holds a NUL byte. The JSON parser takes one after the value for
// the end of the text, so "[…]\0,[…]]" would read as its first part: a payload is read whole or
// refused. (JSON text never holds a NUL byte of its own: in a string it is escaped.)
void requireWholeJsonText(std::string_view text);

// Parses an uncompressed serialisation of the coder's family, without the entries of the top-level
// dictionary that `keep` refuses. Throws CodingError.
Json parsePayloadTree(std::span<const std::uint8_t> serialized, GTandrelCoder coder,
                      const TopLevelKeyFilter& keep = {});

// Decompresses when the coder says so and parses the serialisation. Throws GTandrelError or
// CodingError.
Json decodePayloadTree(std::span<const std::uint8_t> payload, GTandrelCoder coder,
                       const TopLevelKeyFilter& keep = {});

template <class T> Bytes serializePayload(const T& record, GTandrelCoder coder) {
    return serializePayloadTree(Coding<T>::encode(record), coder);
}

template <class T> EncodedPayload encodePayload(const T& record, GTandrelCoder requested) {
    return encodePayloadTree(Coding<T>::encode(record), requested);
}

template <class T> T decodePayload(std::span<const std::uint8_t> payload, GTandrelCoder coder) {
    if (isPropertyListFamily(coder))
        return Coding<T>::decode(decodePayloadTree(payload, coder));
    Bytes decompressed;
    if (auto algorithm = compressionAlgorithm(coder)) {
        decompressed = decompressBuffer(payload, *algorithm);
        payload = decompressed;
    }
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    requireWholeJsonText(text);
    return decodeJSONRecords<T>(text);
}

} // namespace tandrel
