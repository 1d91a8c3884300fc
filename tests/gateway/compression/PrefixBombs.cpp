#include "PrefixBombs.h"

#include "SamplePayloads.h"
#include "StreamBlocks.h"
#include "gateway/compression/ByteOrder.h"
#include "gateway/compression/LzfseBlockHeader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

namespace tandrel::samples {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kOneGiB = 1u << 30;

// Our own LZFSE stream of JSON, its first block's header claiming 1 GiB: the sequences that follow
// are the honest ones.
PrefixBomb fseBlockClaimingOneGiB() {
    const Bytes json = screenStateJson(1 << 20);
    Bytes stream = compress(CompressionAlgorithm::lzfse, json);
    if (lzfseBlocks(stream).front().rawBytes < kBombPrefix)
        throw std::logic_error("the first block is shorter than the prefix");
    byteorder::storeLe32(&stream[4], kOneGiB);
    return {"lzfse-fse-claims-1GiB", CompressionAlgorithm::lzfse, stream,
            Bytes(json.begin(), json.begin() + kBombPrefix)};
}

// An LZVN block claiming 1 GiB: one literal, then matches of 271 bytes at distance 1 (2 bytes each),
// about 17 MiB of output from 128 KiB.
PrefixBomb lzvnBlockClaimingOneGiB() {
    Bytes payload = {0xE1, 'a', 0x38, 0x01}; // literal "a"; match 10 at distance 1
    for (int i = 0; i < 64 * 1024; ++i)
        payload.insert(payload.end(), {0xF0, 0xFF});
    payload.insert(payload.end(), {0x06, 0, 0, 0, 0, 0, 0, 0});
    const Bytes stream =
        oneBlockStream("bvxn", {kOneGiB, static_cast<std::uint32_t>(payload.size())}, payload, "bvx$");
    return {"lzfse-lzvn-claims-1GiB", CompressionAlgorithm::lzfse, stream, Bytes(kBombPrefix, 'a')};
}

// A "bv41" block claiming 1 GiB around an honest LZ4 block of 16 MiB of zeros.
PrefixBomb lz4BlockClaimingOneGiB() {
    const Bytes block = compress(CompressionAlgorithm::lz4Raw, Bytes(16 << 20, 0));
    const Bytes stream =
        oneBlockStream("bv41", {kOneGiB, static_cast<std::uint32_t>(block.size())}, block, "bv4$");
    return {"lz4-claims-1GiB", CompressionAlgorithm::lz4, stream, Bytes(kBombPrefix, 0)};
}

// A bare LZ4 block whose one match runs on for 4 MiB of length bytes: about 1 GiB of "a".
PrefixBomb lz4RawMatchOfOneGiB() {
    Bytes stream = {0x1F, 'a', 1, 0};
    stream.resize(stream.size() + (4 << 20), 255);
    stream.insert(stream.end(), {0, 0x50, 'a', 'a', 'a', 'a', 'a'});
    return {"lz4Raw-expands-to-1GiB", CompressionAlgorithm::lz4Raw, stream, Bytes(kBombPrefix, 'a')};
}

// Raw DEFLATE of 1 GiB of zeros: one MiB deflated and flushed to a byte boundary with the dictionary
// reset, repeated, then an empty final block.
PrefixBomb deflateOfOneGiB() {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    Bytes zeros(1 << 20, 0);
    Bytes unit(deflateBound(&z, static_cast<uLong>(zeros.size())) + 64);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = unit.data();
    z.avail_out = static_cast<uInt>(unit.size());
    deflate(&z, Z_FULL_FLUSH);
    unit.resize(unit.size() - z.avail_out);
    Bytes ending(16);
    z.next_out = ending.data();
    z.avail_out = static_cast<uInt>(ending.size());
    deflate(&z, Z_FINISH);
    ending.resize(ending.size() - z.avail_out);
    deflateEnd(&z);
    Bytes stream;
    for (std::size_t copy = 0; copy < kOneGiB / zeros.size(); ++copy)
        stream.insert(stream.end(), unit.begin(), unit.end());
    stream.insert(stream.end(), ending.begin(), ending.end());
    return {"zlib-expands-to-1GiB", CompressionAlgorithm::zlib, stream, Bytes(kBombPrefix, 0)};
}

// An .xz stream of 1 GiB of zeros (preset 0, CRC64), kept as test data: writing it takes seconds.
PrefixBomb xzOfOneGiB() {
    std::ifstream file(std::filesystem::path(TANDREL_TEST_DATA) / "compression" / "zeros-1GiB.xz",
                       std::ios::binary);
    Bytes stream{std::istreambuf_iterator<char>(file), {}};
    if (stream.empty())
        throw std::runtime_error("the xz bomb is missing from the test data");
    return {"lzma-expands-to-1GiB", CompressionAlgorithm::lzma, stream, Bytes(kBombPrefix, 0)};
}

} // namespace

const std::vector<PrefixBomb>& prefixBombs() {
    static const std::vector<PrefixBomb> bombs = {fseBlockClaimingOneGiB(), lzvnBlockClaimingOneGiB(),
                                                  lz4BlockClaimingOneGiB(), lz4RawMatchOfOneGiB(),
                                                  deflateOfOneGiB(),        xzOfOneGiB()};
    return bombs;
}

std::vector<std::uint8_t> lzfseIdleBlocks() {
    lzfse::LzfseBlockHeader header;
    header.literalCount = lzfse::kLiteralsPerBlock;
    header.matchCount = lzfse::kMatchesPerBlock;
    // Every table of one symbol: L 0, M 0, D 0 and the literal 'a'.
    header.frequencies[0] = lzfse::kLStates;
    header.frequencies[lzfse::kLSymbols] = lzfse::kMStates;
    header.frequencies[lzfse::kLSymbols + lzfse::kMSymbols] = lzfse::kDStates;
    header.frequencies[lzfse::kLSymbols + lzfse::kMSymbols + lzfse::kDSymbols + 'a'] = lzfse::kLiteralStates;
    Bytes block;
    header.appendV2(block);
    Bytes stream;
    while (stream.size() < (1 << 20))
        stream.insert(stream.end(), block.begin(), block.end());
    const Bytes honest = compress(CompressionAlgorithm::lzfse, screenStateJson(100 * 1024));
    stream.insert(stream.end(), honest.begin(), honest.end());
    return stream;
}

} // namespace tandrel::samples
