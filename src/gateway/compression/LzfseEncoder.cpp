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

namespace tandrel::lzfse {
namespace {

constexpr LzMatchFinder::Settings kMatchSettings{
    .maxDistance = kMaxDValue, .maxLength = kMaxMValue, .maxCandidates = 32, .goodEnough = 64};
// Matches shorter than this are worth checking one position later for a longer one.
constexpr std::size_t kLazyBelow = 32;
// Each 2^kStrideGrowth literals in a row add one to the search stride.
constexpr int kStrideGrowth = 7;

// A value as its symbol plus the extra bits that select it within the symbol's range.
struct CodedValue {
    std::uint8_t symbol;
    std::uint8_t extraBits;
    std::uint32_t extra;
};

template <std::size_t N>
CodedValue codeFromTable(std::uint32_t value, const std::array<std::uint8_t, N>& extraBits,
                         const std::array<std::int32_t, N>& bases) {
    // The first symbols stand for their own value.
    if (value < 16)
        return {static_cast<std::uint8_t>(value), 0, 0};
    std::size_t symbol = N - 1;
    while (static_cast<std::uint32_t>(bases[symbol]) > value)
        --symbol;
    return {static_cast<std::uint8_t>(symbol), extraBits[symbol],
            value - static_cast<std::uint32_t>(bases[symbol])};
}

CodedValue codeL(std::uint32_t value) {
    return codeFromTable(value, kLExtraBits, kLBaseValue);
}
CodedValue codeM(std::uint32_t value) {
    return codeFromTable(value, kMExtraBits, kMBaseValue);
}

// Distance symbols come in groups of four sharing a bit count g; group g starts at 2^(g+2) - 4.
CodedValue codeD(std::uint32_t value) {
    const int group = std::bit_width(value + 4) - 3;
    const std::uint32_t base = (4u << group) - 4;
    const std::uint32_t offset = value - base;
    return {static_cast<std::uint8_t>(4 * group + (offset >> group)), static_cast<std::uint8_t>(group),
            offset & ((1u << group) - 1)};
}

struct Sequence {
    std::uint32_t literals;
    std::uint32_t matchLength;
    std::uint32_t distance; // 0 when there is no match
};

std::uint32_t paddedLiteralCount(std::size_t count) {
    return static_cast<std::uint32_t>((count + 3) & ~std::size_t(3));
}

// Readers of the reference layout may load 8 bytes behind a payload's end; give them real bytes.
void padPayload(std::vector<std::uint8_t>& payload) {
    if (payload.size() < 8)
        payload.insert(payload.begin(), 8 - payload.size(), 0);
}

// Collects the sequences of one block at a time and writes each block when it is full.
class BlockWriter {
public:
    BlockWriter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output)
        : input_(input), output_(output) {}

    // Literals from the end of the previous sequence, then a match (length 0 for none).
    void add(std::size_t literalCount, std::size_t matchLength, std::size_t distance) {
        for (; literalCount > kMaxLValue; literalCount -= kMaxLValue)
            push({kMaxLValue, 0, 0});
        if (literalCount > 0 || matchLength > 0)
            push({static_cast<std::uint32_t>(literalCount), static_cast<std::uint32_t>(matchLength),
                  static_cast<std::uint32_t>(distance)});
    }

    void finish() {
        flush();
        byteorder::appendLe32(output_, kEndOfStreamTag);
    }

private:
    void push(Sequence sequence) {
        if (sequences_.size() + 1 > kMatchesPerBlock ||
            paddedLiteralCount(literals_.size() + sequence.literals) > kLiteralsPerBlock)
            flush();
        const std::uint8_t* literals = input_.data() + blockEnd_;
        literals_.insert(literals_.end(), literals, literals + sequence.literals);
        blockEnd_ += sequence.literals + sequence.matchLength;
        sequences_.push_back(sequence);
    }

    void flush();
    std::vector<std::uint8_t> encodeLiterals(LzfseBlockHeader& header) const;
    std::vector<std::uint8_t> encodeSequences(LzfseBlockHeader& header) const;

    std::span<const std::uint8_t> input_;
    std::vector<std::uint8_t>& output_;
    std::size_t blockStart_ = 0;
    std::size_t blockEnd_ = 0;
    std::vector<std::uint8_t> literals_;
    std::vector<Sequence> sequences_;
};

std::vector<std::uint8_t> BlockWriter::encodeLiterals(LzfseBlockHeader& header) const {
    std::vector<std::uint8_t> literals = literals_;
    // The four lanes need a multiple of 4; the padding repeats a literal so it adds no symbol.
    literals.resize(paddedLiteralCount(literals.size()), literals.empty() ? 0 : literals.back());
    header.literalCount = static_cast<std::uint32_t>(literals.size());

    std::array<std::uint32_t, kLiteralSymbols> counts{};
    for (const std::uint8_t literal : literals)
        ++counts[literal];
    std::array<std::uint16_t, kLiteralSymbols> frequencies{};
    fse::normalizeCounts(counts, kLiteralStates, frequencies);
    std::copy(frequencies.begin(), frequencies.end(),
              header.frequencies.begin() + kLSymbols + kMSymbols + kDSymbols);
    std::array<fse::EncoderEntry, kLiteralSymbols> table{};
    fse::buildEncoder(frequencies, kLiteralStates, table);

    std::vector<std::uint8_t> payload(literals.size() * 10 / 8 + 16);
    fse::OutStream out(payload.data());
    int states[4] = {0, 0, 0, 0};
    for (std::size_t i = literals.size(); i > 0; i -= 4) {
        fse::encodeSymbol(states[3], table[literals[i - 1]], out);
        fse::encodeSymbol(states[2], table[literals[i - 2]], out);
        fse::encodeSymbol(states[1], table[literals[i - 3]], out);
        fse::encodeSymbol(states[0], table[literals[i - 4]], out);
        out.flush();
    }
    header.literalBits = out.finish();
    payload.resize(out.size());
    for (int i = 0; i < 4; ++i)
        header.literalStates[i] = static_cast<std::uint16_t>(states[i]);
    padPayload(payload);
    header.literalPayloadBytes = static_cast<std::uint32_t>(payload.size());
    return payload;
}

std::vector<std::uint8_t> BlockWriter::encodeSequences(LzfseBlockHeader& header) const {
    header.matchCount = static_cast<std::uint32_t>(sequences_.size());
    std::vector<CodedValue> l, m, d;
    l.reserve(sequences_.size());
    m.reserve(sequences_.size());
    d.reserve(sequences_.size());
    // Distance 0 repeats the previous one. It is not relied on across blocks, and a sequence without
    // a match repeats the previous distance, or names 1 before any (always in reach after a literal).
    std::uint32_t previous = 0;
    for (const Sequence& sequence : sequences_) {
        std::uint32_t distance = sequence.distance;
        if (sequence.matchLength == 0)
            distance = previous != 0 ? 0 : 1;
        else if (distance == previous)
            distance = 0;
        if (distance != 0)
            previous = distance;
        l.push_back(codeL(sequence.literals));
        m.push_back(codeM(sequence.matchLength));
        d.push_back(codeD(distance));
    }

    std::array<std::uint32_t, kLSymbols> lCounts{};
    std::array<std::uint32_t, kMSymbols> mCounts{};
    std::array<std::uint32_t, kDSymbols> dCounts{};
    for (std::size_t i = 0; i < sequences_.size(); ++i) {
        ++lCounts[l[i].symbol];
        ++mCounts[m[i].symbol];
        ++dCounts[d[i].symbol];
    }
    const auto frequencies = std::span(header.frequencies);
    fse::normalizeCounts(lCounts, kLStates, frequencies.subspan(0, kLSymbols));
    fse::normalizeCounts(mCounts, kMStates, frequencies.subspan(kLSymbols, kMSymbols));
    fse::normalizeCounts(dCounts, kDStates, frequencies.subspan(kLSymbols + kMSymbols, kDSymbols));
    std::array<fse::EncoderEntry, kLSymbols> lTable{};
    std::array<fse::EncoderEntry, kMSymbols> mTable{};
    std::array<fse::EncoderEntry, kDSymbols> dTable{};
    fse::buildEncoder(header.lFrequencies(), kLStates, lTable);
    fse::buildEncoder(header.mFrequencies(), kMStates, mTable);
    fse::buildEncoder(header.dFrequencies(), kDStates, dTable);

    std::vector<std::uint8_t> payload(sequences_.size() * 8 + 16);
    fse::OutStream out(payload.data());
    int lState = 0, mState = 0, dState = 0;
    const auto encodeValue = [&out](int& state, const fse::EncoderEntry& entry, const CodedValue& value) {
        out.push(value.extraBits, value.extra);
        fse::encodeSymbol(state, entry, out);
    };
    for (std::size_t i = sequences_.size(); i-- > 0;) {
        encodeValue(dState, dTable[d[i].symbol], d[i]);
        encodeValue(mState, mTable[m[i].symbol], m[i]);
        encodeValue(lState, lTable[l[i].symbol], l[i]);
        out.flush();
    }
    header.lmdBits = out.finish();
    payload.resize(out.size());
    header.lState = static_cast<std::uint16_t>(lState);
    header.mState = static_cast<std::uint16_t>(mState);
    header.dState = static_cast<std::uint16_t>(dState);
    padPayload(payload);
    header.lmdPayloadBytes = static_cast<std::uint32_t>(payload.size());
    return payload;
}

void BlockWriter::flush() {
    if (blockEnd_ == blockStart_)
        return;
    LzfseBlockHeader header;
    header.rawBytes = static_cast<std::uint32_t>(blockEnd_ - blockStart_);
    const std::vector<std::uint8_t> literalPayload = encodeLiterals(header);
    const std::vector<std::uint8_t> sequencePayload = encodeSequences(header);
    const std::size_t start = output_.size();
    header.appendV2(output_);
    output_.insert(output_.end(), literalPayload.begin(), literalPayload.end());
    output_.insert(output_.end(), sequencePayload.begin(), sequencePayload.end());
    if (output_.size() - start >= 8 + header.rawBytes) {
        output_.resize(start);
        byteorder::appendLe32(output_, kStoredBlockTag);
        byteorder::appendLe32(output_, header.rawBytes);
        output_.insert(output_.end(), input_.begin() + static_cast<std::ptrdiff_t>(blockStart_),
                       input_.begin() + static_cast<std::ptrdiff_t>(blockEnd_));
    }
    blockStart_ = blockEnd_;
    literals_.clear();
    sequences_.clear();
}

} // namespace

std::vector<std::uint8_t> encodeLzfse(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    BlockWriter writer(input, output);
    LzMatchFinder finder(input, kMatchSettings);
    std::size_t literalStart = 0;
    std::size_t pos = 0;
    std::size_t previousDistance = 0;
    while (pos + LzMatchFinder::kMinLength <= input.size()) {
        LzMatchFinder::Match match = finder.find(pos, previousDistance);
        if (match.length < LzMatchFinder::kMinLength) {
            // Long runs without a match are searched with a growing stride.
            pos += ((pos - literalStart) >> kStrideGrowth) + 1;
            continue;
        }
        while (match.length < kLazyBelow && pos + 1 + LzMatchFinder::kMinLength <= input.size()) {
            const LzMatchFinder::Match next = finder.find(pos + 1, previousDistance);
            if (next.length <= match.length)
                break;
            ++pos;
            match = next;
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
