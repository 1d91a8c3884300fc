#include "gateway/compression/LzfseEncoder.h"

#include "gateway/compression/FseBitStream.h"
#include "gateway/compression/FseTables.h"
#include "gateway/compression/LzMatchFinder.h"
#include "gateway/compression/LzfseBlockHeader.h"
#include "gateway/compression/LzfseFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace tandrel::lzfse {
namespace {

// How hard the encoder looks for matches, by the kind of data.
struct SearchEffort {
    LzMatchFinder::Settings finder;
    // Matches shorter than this are worth checking one position later for a longer one, through a
    // shorter stretch of the chain: a longer match there is rare, so the look is brief.
    std::size_t lazyBelow;
};
constexpr int kLazyCandidates = 4;

// Binary data: a literal costs nearly a byte, so 4-byte matches pay, except farther back than 32 KiB,
// where they cost about as many bits as their literals and would hide a longer match starting a byte
// or two later. Runs without a match are searched with a stride that grows by one every 128 positions.
constexpr SearchEffort kBinaryEffort{.finder = {.hashedBytes = 4,
                                                .maxDistance = kMaxDValue,
                                                .maxLength = kMaxMValue,
                                                .maxCandidates = 12,
                                                .goodEnough = 64,
                                                .farthestShortMatch = 32768,
                                                .strideGrowth = 7},
                                     .lazyBelow = 32};
// Data of a few distinct bytes codes each literal in a bit or two, so only long matches pay, and
// they lie deeper in the chains: such inputs get a longer walk.
constexpr SearchEffort kFewSymbolsEffort = [] {
    SearchEffort effort = kBinaryEffort;
    effort.finder.maxCandidates = 32;
    return effort;
}();
// Text (JSON, XML property lists, prose): four literals cost about as much as a 4-byte match, and
// taking one hides a longer match nearby, so only matches of five bytes and more are looked for.
// A longer match one position later is then rare past 16 bytes.
constexpr SearchEffort kTextEffort = [] {
    SearchEffort effort = kBinaryEffort;
    effort.finder.hashedBytes = 5;
    effort.lazyBelow = 16;
    return effort;
}();
// The kind of data is judged by the distinct bytes at its start.
constexpr std::size_t kSymbolSample = 4096;
constexpr std::size_t kFewSymbols = 16;
constexpr std::size_t kTextSymbols = 128;

// The symbol of every L or M value, so coding a value is a lookup.
template <std::size_t Values, std::size_t N>
constexpr std::array<std::uint8_t, Values> symbolsOf(const std::array<std::int32_t, N>& bases) {
    std::array<std::uint8_t, Values> symbols{};
    std::size_t symbol = 0;
    for (std::size_t value = 0; value < Values; ++value) {
        while (symbol + 1 < N && static_cast<std::size_t>(bases[symbol + 1]) <= value)
            ++symbol;
        symbols[value] = static_cast<std::uint8_t>(symbol);
    }
    return symbols;
}
constexpr auto kLSymbolOf = symbolsOf<kMaxLValue + 1>(kLBaseValue);
constexpr auto kMSymbolOf = symbolsOf<kMaxMValue + 1>(kMBaseValue);

// One sequence as its three symbols and the extra bits that select each value within its symbol.
struct CodedSequence {
    std::uint8_t l, m, d;
    std::uint8_t dExtraBits;
    std::uint16_t lExtra, mExtra;
    std::uint32_t dExtra;
};

std::uint32_t paddedLiteralCount(std::size_t count) {
    return static_cast<std::uint32_t>((count + 3) & ~std::size_t(3));
}

// Readers of the reference layout may load 8 bytes behind a payload's end; give them real bytes.
std::size_t padPayload(std::uint8_t* payload, std::size_t size) {
    if (size >= 8)
        return size;
    std::memmove(payload + 8 - size, payload, size);
    std::memset(payload, 0, 8 - size);
    return 8;
}

// Short literal runs are copied as this many bytes at once.
constexpr std::size_t kLiteralSlack = 16;

// One block's buffers, about 290 KB, kept per thread like the match finder's tables: allocating them
// for each payload would cost a small one more than its coding. The literal buffer has room for the
// over-long copies of short runs; the payload for the largest encodings of a full block.
struct BlockBuffers {
    std::unique_ptr<std::uint8_t[]> literals{new std::uint8_t[kLiteralsPerBlock + kLiteralSlack]};
    std::unique_ptr<CodedSequence[]> sequences{new CodedSequence[kMatchesPerBlock]};
    std::unique_ptr<std::uint8_t[]> payload{
        new std::uint8_t[kLiteralsPerBlock * 10 / 8 + kMatchesPerBlock * 8 + 32]};
};

BlockBuffers& reusedBuffers() {
    thread_local BlockBuffers buffers;
    return buffers;
}

// Collects the literals and coded sequences of one block at a time and writes each block when full.
class BlockWriter {
public:
    BlockWriter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output)
        : input_(input), output_(output), literals_(reusedBuffers().literals.get()),
          sequences_(reusedBuffers().sequences.get()), payload_(reusedBuffers().payload.get()) {}

    // Literals from the end of the previous sequence, then a match (length 0 for none).
    // A run longer than an L value can say goes first as sequences of literals alone. (One call of
    // push, so it is compiled into this loop.)
    void add(std::size_t literalCount, std::size_t matchLength, std::size_t distance) {
        for (;;) {
            const bool last = literalCount <= kMaxLValue;
            if (last && literalCount == 0 && matchLength == 0)
                return;
            push(static_cast<std::uint32_t>(last ? literalCount : kMaxLValue),
                 static_cast<std::uint32_t>(last ? matchLength : 0),
                 static_cast<std::uint32_t>(last ? distance : 0));
            if (last)
                return;
            literalCount -= kMaxLValue;
        }
    }

    void finish() {
        flush();
        byteorder::appendLe32(output_, kEndOfStreamTag);
    }

private:
    void push(std::uint32_t literalCount, std::uint32_t matchLength, std::uint32_t distance) {
        // (The limit is a multiple of 4, so the padded count exceeds it only when the count does.)
        if (sequenceCount_ == kMatchesPerBlock || literalCount_ + literalCount > kLiteralsPerBlock)
            flush();
        copyLiterals(input_.data() + blockEnd_, literalCount);
        blockEnd_ += literalCount + matchLength;

        // Distance 0 repeats the previous one. It is not relied on across blocks, and a sequence
        // without a match repeats the previous distance, or names 1 before any (always in reach
        // after a literal).
        if (matchLength == 0)
            distance = previousDistance_ != 0 ? 0 : 1;
        else if (distance == previousDistance_)
            distance = 0;
        if (distance != 0)
            previousDistance_ = distance;

        CodedSequence& coded = sequences_[sequenceCount_++];
        coded.l = kLSymbolOf[literalCount];
        coded.lExtra = static_cast<std::uint16_t>(literalCount - kLBaseValue[coded.l]);
        coded.m = kMSymbolOf[matchLength];
        coded.mExtra = static_cast<std::uint16_t>(matchLength - kMBaseValue[coded.m]);
        // Distance symbols come in groups of four sharing a bit count g; group g starts at 2^(g+2) - 4.
        const int group = std::bit_width(distance + 4) - 3;
        const std::uint32_t offset = distance - ((4u << group) - 4);
        coded.d = static_cast<std::uint8_t>(4 * group + (offset >> group));
        coded.dExtraBits = static_cast<std::uint8_t>(group);
        coded.dExtra = offset & ((1u << group) - 1);
        ++lCounts_[coded.l];
        ++mCounts_[coded.m];
        ++dCounts_[coded.d];
    }

    void copyLiterals(const std::uint8_t* from, std::size_t count) {
        std::uint8_t* to = literals_ + literalCount_;
        // Short runs, the common case, as one fixed-size copy where the input has the bytes.
        if (count <= kLiteralSlack && from + kLiteralSlack <= input_.data() + input_.size())
            std::memcpy(to, from, kLiteralSlack);
        else
            std::memcpy(to, from, count);
        literalCount_ += count;
    }

    void flush();
    std::size_t encodeLiterals(LzfseBlockHeader& header, std::uint8_t* payload);
    std::size_t encodeSequences(LzfseBlockHeader& header, std::uint8_t* payload);

    std::span<const std::uint8_t> input_;
    std::vector<std::uint8_t>& output_;
    std::size_t blockStart_ = 0;
    std::size_t blockEnd_ = 0;
    std::uint8_t* literals_;
    std::size_t literalCount_ = 0;
    CodedSequence* sequences_;
    std::size_t sequenceCount_ = 0;
    std::uint32_t previousDistance_ = 0;
    std::array<std::uint32_t, kLSymbols> lCounts_{};
    std::array<std::uint32_t, kMSymbols> mCounts_{};
    std::array<std::uint32_t, kDSymbols> dCounts_{};
    std::uint8_t* payload_;
};

std::size_t BlockWriter::encodeLiterals(LzfseBlockHeader& header, std::uint8_t* payload) {
    // The four lanes need a multiple of 4; the padding repeats a literal so it adds no symbol.
    const std::uint8_t* const literals = literals_;
    const std::size_t count = paddedLiteralCount(literalCount_);
    std::fill(literals_ + literalCount_, literals_ + count,
              literalCount_ == 0 ? 0 : literals[literalCount_ - 1]);
    header.literalCount = static_cast<std::uint32_t>(count);

    std::array<std::uint32_t, kLiteralSymbols> counts{};
    for (std::size_t i = 0; i < count; ++i)
        ++counts[literals[i]];
    const auto frequencies = std::span(header.frequencies).subspan(kLSymbols + kMSymbols + kDSymbols);
    fse::normalizeCounts(counts, kLiteralStates, frequencies);
    std::array<fse::EncoderEntry, kLiteralSymbols> table;
    fse::buildEncoder(frequencies, kLiteralStates, table);

    fse::OutStream out(payload);
    std::uint32_t states[4];
    std::fill(std::begin(states), std::end(states), fse::encoderStart(kLiteralStates));
    for (std::size_t i = count; i > 0; i -= 4) {
        fse::encodeSymbol(states[3], table[literals[i - 1]], out);
        fse::encodeSymbol(states[2], table[literals[i - 2]], out);
        fse::encodeSymbol(states[1], table[literals[i - 3]], out);
        fse::encodeSymbol(states[0], table[literals[i - 4]], out);
        out.flush();
    }
    header.literalBits = out.finish();
    for (int i = 0; i < 4; ++i)
        header.literalStates[i] = static_cast<std::uint16_t>(fse::encoderFinal(states[i], kLiteralStates));
    const std::size_t size = padPayload(payload, out.size());
    header.literalPayloadBytes = static_cast<std::uint32_t>(size);
    return size;
}

std::size_t BlockWriter::encodeSequences(LzfseBlockHeader& header, std::uint8_t* payload) {
    header.matchCount = static_cast<std::uint32_t>(sequenceCount_);
    const auto frequencies = std::span(header.frequencies);
    fse::normalizeCounts(lCounts_, kLStates, frequencies.subspan(0, kLSymbols));
    fse::normalizeCounts(mCounts_, kMStates, frequencies.subspan(kLSymbols, kMSymbols));
    fse::normalizeCounts(dCounts_, kDStates, frequencies.subspan(kLSymbols + kMSymbols, kDSymbols));
    std::array<fse::EncoderEntry, kLSymbols> lTable;
    std::array<fse::EncoderEntry, kMSymbols> mTable;
    std::array<fse::EncoderEntry, kDSymbols> dTable;
    fse::buildEncoder(header.lFrequencies(), kLStates, lTable);
    fse::buildEncoder(header.mFrequencies(), kMStates, mTable);
    fse::buildEncoder(header.dFrequencies(), kDStates, dTable);

    fse::OutStream out(payload);
    std::uint32_t lState = fse::encoderStart(kLStates);
    std::uint32_t mState = fse::encoderStart(kMStates);
    std::uint32_t dState = fse::encoderStart(kDStates);
    for (std::size_t i = sequenceCount_; i-- > 0;) {
        const CodedSequence& coded = sequences_[i];
        fse::encodeValue(dState, dTable[coded.d], coded.dExtraBits, coded.dExtra, out);
        fse::encodeValue(mState, mTable[coded.m], kMExtraBits[coded.m], coded.mExtra, out);
        fse::encodeValue(lState, lTable[coded.l], kLExtraBits[coded.l], coded.lExtra, out);
        out.flush();
    }
    header.lmdBits = out.finish();
    header.lState = static_cast<std::uint16_t>(fse::encoderFinal(lState, kLStates));
    header.mState = static_cast<std::uint16_t>(fse::encoderFinal(mState, kMStates));
    header.dState = static_cast<std::uint16_t>(fse::encoderFinal(dState, kDStates));
    const std::size_t size = padPayload(payload, out.size());
    header.lmdPayloadBytes = static_cast<std::uint32_t>(size);
    return size;
}

void BlockWriter::flush() {
    if (blockEnd_ == blockStart_)
        return;
    LzfseBlockHeader header;
    header.rawBytes = static_cast<std::uint32_t>(blockEnd_ - blockStart_);
    std::uint8_t* const payload = payload_;
    const std::size_t literalBytes = encodeLiterals(header, payload);
    const std::size_t sequenceBytes = encodeSequences(header, payload + literalBytes);
    const std::size_t start = output_.size();
    header.appendV2(output_);
    if (output_.size() - start + literalBytes + sequenceBytes < 8 + header.rawBytes) {
        output_.insert(output_.end(), payload, payload + literalBytes + sequenceBytes);
    } else {
        output_.resize(start);
        byteorder::appendLe32(output_, kStoredBlockTag);
        byteorder::appendLe32(output_, header.rawBytes);
        output_.insert(output_.end(), input_.begin() + static_cast<std::ptrdiff_t>(blockStart_),
                       input_.begin() + static_cast<std::ptrdiff_t>(blockEnd_));
    }
    blockStart_ = blockEnd_;
    literalCount_ = 0;
    sequenceCount_ = 0;
    previousDistance_ = 0;
    lCounts_.fill(0);
    mCounts_.fill(0);
    dCounts_.fill(0);
}

const SearchEffort& effortFor(std::span<const std::uint8_t> input) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t byte : input.first(std::min(input.size(), kSymbolSample)))
        seen[byte] = true;
    const auto symbols = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
    if (symbols <= kFewSymbols)
        return kFewSymbolsEffort;
    return symbols <= kTextSymbols ? kTextEffort : kBinaryEffort;
}

} // namespace

std::vector<std::uint8_t> encodeLzfse(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    // Room for a typical ratio up front: growing by doubling from nothing would copy the output
    // several times and, at its last step, hold it twice.
    output.reserve(input.size() / 2 + 64);
    BlockWriter writer(input, output);
    const SearchEffort& effort = effortFor(input);
    LzMatchFinder finder(input, effort.finder);
    std::size_t literalStart = 0;
    std::size_t pos = 0;
    std::size_t previousDistance = 0;
    for (;;) {
        LzMatchFinder::Match match = finder.next(pos, literalStart, previousDistance);
        if (match.length == 0)
            break;
        while (match.length < effort.lazyBelow) {
            const LzMatchFinder::Match next =
                finder.find(pos + 1, previousDistance, match.length, kLazyCandidates);
            if (next.length <= match.length)
                break;
            ++pos;
            match = next;
        }
        // The bytes before a match often match too: positions stepped over, or ones whose chain
        // showed nothing.
        while (pos > literalStart && pos > match.distance && match.length < kMaxMValue &&
               input[pos - 1] == input[pos - 1 - match.distance]) {
            --pos;
            ++match.length;
        }
        writer.add(pos - literalStart, match.length, match.distance);
        previousDistance = match.distance;
        pos += match.length;
        literalStart = pos;
    }
    writer.add(input.size() - literalStart, 0, 0);
    writer.finish();
    return output;
}

} // namespace tandrel::lzfse
