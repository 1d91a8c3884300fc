/*
 * Decodes a binary property list into the neutral Json tree in two passes over the same bytes. The
 * constructor checks the trailer and sizes the per-object state. read first walks the object graph
 * with measureObject, which mirrors every charge the real read makes and memoises each object
 * below the top. requireRoom then checks that total against the node, text and decoding budgets,
 * and only then does readObject build the tree, charging as it goes. Both passes locate bytes
 * through objectOffset and take, which keep every read inside the object area, and both use
 * onPath_ to refuse cycles.
 */
#include "model/foundation/coding/BinaryPlistReader.h"

#include <nlohmann/json.hpp>

#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/NestingDepth.h"
#include "model/foundation/coding/PlistTree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {
namespace {

constexpr std::string_view kSignature = "bplist00";
constexpr std::size_t kTrailerSize = 32;

// A writer stores equal strings, numbers and data once, so the tree may outgrow the file; a file
// whose references multiply shared objects over and over is cut off before it exhausts memory.
// Honest writers share no containers, so their trees have about one node per byte of file at most.
constexpr std::uint64_t kExpansionPerInputByte = 64;
constexpr std::uint64_t kMinNodes = 1 << 16, kMaxNodes = 10'000'000;
constexpr std::uint64_t kMinTextBytes = 1 << 20, kMaxTextBytes = std::uint64_t(256) << 20;

// Scales the input size by the factor and clamps it. A 1,000-byte file gives 64,000, raised to
// 65,536 nodes and 1,048,576 text bytes. A 1 MiB file gives 67,108,864, cut to 10,000,000 nodes
// but inside the text limit.
std::uint64_t budget(std::uint64_t inputSize, std::uint64_t least, std::uint64_t most) {
    return std::clamp(inputSize * kExpansionPerInputByte, least, most);
}

[[noreturn]] void fail(std::string_view reason) {
    throw CodingError("The binary property list is damaged: " + std::string(reason) + ".");
}

// Folds the bytes most significant first; more than eight would shift the earliest out, and every
// caller passes at most eight.
std::uint64_t bigEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::uint8_t byte : bytes)
        value = value << 8 | byte;
    return value;
}

// What reading an object builds: tree nodes, bytes of text, and bytes charged to the decoding
// budget. Sums saturate, so that a file of shared objects cannot overflow them.
struct Expansion {
    std::uint64_t nodes = 0;
    std::uint64_t textBytes = 0;
    std::uint64_t budgetBytes = 0;

    Expansion& operator+=(const Expansion& other) {
        // Capping at 2^62 keeps the sum of two capped values below 2^63, so no addition wraps, and
        // a capped total still exceeds the node and text limits.
        constexpr std::uint64_t most = std::uint64_t(1) << 62;
        nodes = std::min(most, nodes + other.nodes);
        textBytes = std::min(most, textBytes + other.textBytes);
        budgetBytes = std::min(most, budgetBytes + other.budgetBytes);
        return *this;
    }
};

// One tree node, counted the way spendNode charges it.
Expansion node() {
    return {1, 0, kDecodedTreeNodeBytes};
}

// byteCount stored bytes of text, counted the way spendText charges them.
Expansion text(std::uint64_t byteCount) {
    return {0, byteCount, decodedTextBytes(byteCount)};
}

class BinaryPlistReader {
public:
    BinaryPlistReader(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep);
    // A file of shared objects is refused before any of it is built: what it would build is
    // measured first, each object once, in time and memory of the order of the file.
    Json read() {
        // Measuring first means an oversized file fails before any node is allocated; the read
        // then spends against the same counters the check compared with.
        requireRoom(measureObject(topObject_, 0));
        return readObject(topObject_, 0);
    }

private:
    Expansion measureObject(std::uint64_t index, int depth);
    Expansion measureContainer(std::uint64_t& position, unsigned kind, unsigned info, int depth);
    Expansion measureKey(std::uint64_t index);
    // A key's text, read without charge (measureKey has checked it is a string).
    std::string keyText(std::uint64_t index);
    void requireRoom(const Expansion& expansion) const;

    std::uint64_t objectOffset(std::uint64_t index) const;
    std::uint64_t objectReference(std::span<const std::uint8_t> references, std::uint64_t i) const;
    std::span<const std::uint8_t> take(std::uint64_t& position, std::uint64_t count) const;
    std::span<const std::uint8_t> takeItems(std::uint64_t& position, std::uint64_t count,
                                            unsigned itemSize) const;
    std::uint64_t readLength(std::uint64_t& position, unsigned info) const;
    void spendNode();
    void spendText(std::uint64_t byteCount);

    Json readObject(std::uint64_t index, int depth);
    Json readInteger(std::uint64_t& position, unsigned info) const;
    Json readReal(std::uint64_t& position, unsigned info) const;
    std::string readString(std::uint64_t& position, unsigned kind, unsigned info, bool charged = true);
    Json readArray(std::uint64_t& position, unsigned info, int depth);
    Json readDictionary(std::uint64_t& position, unsigned info, int depth);
    std::string readKey(std::uint64_t index);

    std::span<const std::uint8_t> bytes_;
    const TopLevelKeyFilter& keep_;
    unsigned offsetSize_ = 0;
    unsigned referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    // Objects lie between the signature and the offset table.
    std::uint64_t objectsEnd_ = 0;
    // Marks the containers on the current path from the top; meeting one of them again means a
    // cycle.
    std::vector<bool> onPath_;
    // What each object read below the top builds, once measured.
    std::vector<std::optional<Expansion>> measured_;
    // Allowances for the whole read, set from the file size and decreased only by spendNode and
    // spendText.
    std::uint64_t nodesLeft_ = 0;
    std::uint64_t textBytesLeft_ = 0;
};

BinaryPlistReader::BinaryPlistReader(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep)
    : bytes_(bytes), keep_(keep) {
    // The smallest list: signature, one one-byte object, one one-byte offset, trailer.
    if (bytes.size() < kSignature.size() + 2 + kTrailerSize)
        fail("it is too short");
    // From byte 6 the trailer holds the offset width and the reference width, then the object
    // count, the top index and the offset table's position, each as 8 big-endian bytes.
    const std::uint64_t trailerStart = bytes.size() - kTrailerSize;
    auto trailer = bytes.subspan(trailerStart);
    offsetSize_ = trailer[6];
    referenceSize_ = trailer[7];
    objectCount_ = bigEndian(trailer.subspan(8, 8));
    topObject_ = bigEndian(trailer.subspan(16, 8));
    objectsEnd_ = bigEndian(trailer.subspan(24, 8));
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
        fail("the trailer gives an impossible offset or reference size");
    if (objectCount_ == 0 || topObject_ >= objectCount_)
        fail("the trailer gives no top object");
    // The table must start after the signature and before the trailer, which makes objectsEnd_ an
    // upper bound for every object.
    if (objectsEnd_ <= kSignature.size() || objectsEnd_ >= trailerStart)
        fail("the offset table lies outside the file");
    // Dividing avoids overflow: with 100 bytes of room and 2-byte offsets, at most 50 objects fit,
    // so every entry objectOffset reads lies in the file.
    if (objectCount_ > (trailerStart - objectsEnd_) / offsetSize_)
        fail("the offset table runs past the trailer");
    // Both vectors are indexed by object index, which objectReference keeps below objectCount_.
    onPath_.assign(objectCount_, false);
    measured_.assign(objectCount_, std::nullopt);
    nodesLeft_ = budget(bytes.size(), kMinNodes, kMaxNodes);
    textBytesLeft_ = budget(bytes.size(), kMinTextBytes, kMaxTextBytes);
}

std::uint64_t BinaryPlistReader::objectOffset(std::uint64_t index) const {
    // The entry itself is in range by the constructor's table check; the offset it holds is
    // checked against the object area here.
    auto entry = bytes_.subspan(objectsEnd_ + index * offsetSize_, offsetSize_);
    std::uint64_t offset = bigEndian(entry);
    if (offset < kSignature.size() || offset >= objectsEnd_)
        fail("an object offset is out of range");
    return offset;
}

std::uint64_t BinaryPlistReader::objectReference(std::span<const std::uint8_t> references,
                                                 std::uint64_t i) const {
    std::uint64_t index = bigEndian(references.subspan(i * referenceSize_, referenceSize_));
    if (index >= objectCount_)
        fail("an object reference is out of range");
    return index;
}

std::span<const std::uint8_t> BinaryPlistReader::take(std::uint64_t& position, std::uint64_t count) const {
    // Positions start below objectsEnd_ and never pass it, so the subtraction cannot wrap, and
    // comparing with the room left avoids overflowing position + count.
    if (count > objectsEnd_ - position)
        fail("an object runs past the end of the object area");
    auto out = bytes_.subspan(position, count);
    position += count;
    return out;
}

std::span<const std::uint8_t> BinaryPlistReader::takeItems(std::uint64_t& position, std::uint64_t count,
                                                           unsigned itemSize) const {
    // Comparing count with the room divided by itemSize keeps count * itemSize from overflowing
    // before take sees it.
    if (count > (objectsEnd_ - position) / itemSize)
        fail("an object runs past the end of the object area");
    return take(position, count * itemSize);
}

std::uint64_t BinaryPlistReader::readLength(std::uint64_t& position, unsigned info) const {
    if (info != 0xF)
        return info;
    // A longer count follows as an integer object of 1, 2, 4 or 8 bytes.
    std::uint8_t marker = take(position, 1)[0];
    // Only an integer marker with size code 0 to 3 is accepted: marker 0x12 means a 4-byte count
    // follows.
    if (marker >> 4 != 0x1 || (marker & 0xF) > 3)
        fail("an object has a malformed length");
    return bigEndian(take(position, 1u << (marker & 0xF)));
}

void BinaryPlistReader::spendNode() {
    // Checked before decrementing so the counter never wraps; the shared decoding budget is
    // charged as well.
    if (nodesLeft_ == 0)
        fail("its shared objects expand past the size limit");
    --nodesLeft_;
    spendDecodingBudget(kDecodedTreeNodeBytes);
}

void BinaryPlistReader::spendText(std::uint64_t byteCount) {
    if (byteCount > textBytesLeft_)
        fail("its shared objects expand past the size limit");
    textBytesLeft_ -= byteCount;
    spendDecodingBudget(decodedTextBytes(byteCount));
}

// Compares a measured total with what is left without spending any of it.
void BinaryPlistReader::requireRoom(const Expansion& expansion) const {
    if (expansion.nodes > nodesLeft_ || expansion.textBytes > textBytesLeft_)
        fail("its shared objects expand past the size limit");
    requireDecodingBudget(expansion.budgetBytes);
}

// Mirrors readObject's charges without building anything. The top dictionary is measured without
// the entries the filter skips; every other object is measured once and remembered.
Expansion BinaryPlistReader::measureObject(std::uint64_t index, int depth) {
    // Depth 0 is neither looked up nor stored, because the top is measured with the filter applied
    // to its entries. An object already memoised has finished measuring, so it cannot be on the
    // path.
    if (depth > 0 && measured_[index])
        return *measured_[index];
    if (onPath_[index])
        fail("an object contains itself");
    Expansion out = node();
    std::uint64_t position = objectOffset(index);
    std::uint8_t marker = take(position, 1)[0];
    unsigned kind = marker >> 4, info = marker & 0xF;
    switch (kind) {
    case 0x4:
    case 0x5:
        // Data and 1-byte strings count a string's overhead plus their stored length, as
        // readObject and readString charge them.
        out.budgetBytes += kDecodedStringBytes;
        out += text(readLength(position, info));
        break;
    case 0x6:
        out.budgetBytes += kDecodedStringBytes;
        // The length counts 2-byte units, so the text charged is twice it: the stored byte count
        // readString spends.
        out += text(2 * readLength(position, info));
        break;
    case 0xA:
    case 0xC:
    case 0xD:
        // Nesting and the path mark are handled as readObject handles them, so measurement refuses
        // the same files that reading would.
        checkNestingDepth(std::size_t(depth) + 1);
        onPath_[index] = true;
        out += measureContainer(position, kind, info, depth);
        onPath_[index] = false;
        break;
    default:
        // Numbers, dates and constants build one node; a damaged one is found when it is read.
        break;
    }
    // Memoising lets a container referenced many times cost one walk, keeping measurement
    // proportional to the file even when the built tree is far larger.
    if (depth > 0)
        measured_[index] = out;
    return out;
}

Expansion BinaryPlistReader::measureContainer(std::uint64_t& position, unsigned kind, unsigned info,
                                              int depth) {
    Expansion out;
    std::uint64_t count = readLength(position, info);
    // Arrays and sets hold count references; dictionaries hold count key references followed by
    // count value references.
    if (kind != 0xD) {
        auto references = takeItems(position, count, referenceSize_);
        for (std::uint64_t i = 0; i < count; ++i)
            out += measureObject(objectReference(references, i), depth + 1);
        return out;
    }
    // Stops count * 2 from wrapping before takeItems checks the length.
    if (count > std::numeric_limits<std::uint64_t>::max() / 2)
        fail("a dictionary is too large");
    auto references = takeItems(position, count * 2, referenceSize_);
    out.budgetBytes += kDecodedObjectBytes;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t keyIndex = objectReference(references, i);
        out += measureKey(keyIndex);
        // A skipped top-level key is still counted, because readDictionary reads and charges every
        // key before asking the filter; only its value is left out.
        if (depth == 0 && keep_ && !keep_(keyText(keyIndex)))
            continue;
        out += measureObject(objectReference(references, count + i), depth + 1);
    }
    return out;
}

Expansion BinaryPlistReader::measureKey(std::uint64_t index) {
    // Counts what readKey will charge: one node plus the key's stored bytes.
    std::uint64_t position = objectOffset(index);
    std::uint8_t marker = take(position, 1)[0];
    unsigned kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6)
        fail("a dictionary key is not a string");
    std::uint64_t length = readLength(position, marker & 0xF);
    Expansion out = node();
    out += text(kind == 0x6 ? 2 * length : length);
    return out;
}

std::string BinaryPlistReader::keyText(std::uint64_t index) {
    std::uint64_t position = objectOffset(index);
    std::uint8_t marker = take(position, 1)[0];
    return readString(position, marker >> 4, marker & 0xF, false);
}

Json BinaryPlistReader::readObject(std::uint64_t index, int depth) {
    // Nothing is memoised here: each reference to a shared object builds a fresh copy, which
    // measurement has already priced.
    if (onPath_[index])
        fail("an object contains itself");
    spendNode();
    std::uint64_t position = objectOffset(index);
    std::uint8_t marker = take(position, 1)[0];
    unsigned kind = marker >> 4, info = marker & 0xF;
    switch (kind) {
    case 0x0:
        if (info == 0x0)
            return nullptr;
        if (info == 0x8)
            return false;
        if (info == 0x9)
            return true;
        break;
    case 0x1:
        return readInteger(position, info);
    case 0x2:
        return readReal(position, info);
    case 0x3:
        // Dates are seconds since 2001-01-01, as a big-endian double.
        if (info == 0x3)
            return readReal(position, info);
        break;
    case 0x4: {
        // The data becomes a Json binary value, and its stored bytes are charged as text, as
        // measureObject counted them.
        spendDecodingBudget(kDecodedStringBytes);
        auto data = take(position, readLength(position, info));
        spendText(data.size());
        return Json::binary(Json::binary_t(std::vector<std::uint8_t>(data.begin(), data.end())));
    }
    case 0x5:
    case 0x6:
        spendDecodingBudget(kDecodedStringBytes);
        return plistStringValue(readString(position, kind, info));
    // A UID of info 0 to 7 takes 1 to 8 bytes; a larger info would exceed 64 bits and falls
    // through to the failure.
    case 0x8:
        // A UID: info + 1 big-endian bytes.
        if (info < 8)
            return bigEndian(take(position, info + 1));
        break;
    case 0xA:
    case 0xC: // a set reads as an array
    case 0xD: {
        checkNestingDepth(std::size_t(depth) + 1);
        onPath_[index] = true;
        Json out = kind == 0xD ? readDictionary(position, info, depth) : readArray(position, info, depth);
        onPath_[index] = false;
        return out;
    }
    default:
        break;
    }
    fail("an object has an unknown type");
}

Json BinaryPlistReader::readInteger(std::uint64_t& position, unsigned info) const {
    // Size code info means 2^info bytes, so 0 to 4 give 1, 2, 4, 8 or 16 bytes.
    if (info > 4)
        fail("an integer has an impossible size");
    auto bytes = take(position, 1u << info);
    // One, two and four bytes are unsigned; eight are two's complement.
    if (info <= 3)
        return std::int64_t(bigEndian(bytes));
    // Sixteen bytes hold a 128-bit two's complement value; it must fit in 64 bits.
    std::uint64_t high = bigEndian(bytes.first(8)), low = bigEndian(bytes.last(8));
    // A zero high word yields the low word, as signed if it fits and as unsigned otherwise. An
    // all-ones high word yields a negative value only when the low word's top bit is set. Anything
    // else fails.
    if (high == 0 && low <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(low);
    if (high == 0)
        return low;
    if (high == ~std::uint64_t(0) && low > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(low);
    fail("an integer does not fit in 64 bits");
}

Json BinaryPlistReader::readReal(std::uint64_t& position, unsigned info) const {
    // Four bytes are a float widened to double; eight are a double taken from the big-endian bits.
    if (info == 2)
        return double(std::bit_cast<float>(std::uint32_t(bigEndian(take(position, 4)))));
    if (info == 3)
        return std::bit_cast<double>(bigEndian(take(position, 8)));
    fail("a real has an impossible size");
}

std::string BinaryPlistReader::readString(std::uint64_t& position, unsigned kind, unsigned info,
                                          bool charged) {
    std::uint64_t length = readLength(position, info);
    // Callers pass only the 1-byte kind or the 2-byte-unit kind: readObject by its cases, and
    // readKey and measureKey by their checks.
    if (kind == 0x5) {
        // Bytes as stored, an embedded NUL included.
        auto text = take(position, length);
        if (charged)
            spendText(text.size());
        return std::string(text.begin(), text.end());
    }
    // takeItems bounds length * 2 bytes; the charge is that stored size, not the size of the UTF-8
    // produced.
    auto units = takeItems(position, length, 2);
    if (charged)
        spendText(units.size());
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); i += 2) {
        char32_t unit = char32_t(units[i] << 8 | units[i + 1]);
        // A high surrogate followed by a low one makes one code point: D83D then DE00 give 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600. The bound on i ensures the second unit exists.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < units.size()) {
            char32_t next = char32_t(units[i + 2] << 8 | units[i + 3]);
            if (next >= 0xDC00 && next < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A lone surrogate has no UTF-8 form.
        appendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? char32_t(0xFFFD) : unit);
    }
    return out;
}

Json BinaryPlistReader::readArray(std::uint64_t& position, unsigned info, int depth) {
    auto references = takeItems(position, readLength(position, info), referenceSize_);
    Json out = Json::array();
    // The count is recovered from the span, which takeItems sized as count * referenceSize_.
    for (std::uint64_t i = 0; i < references.size() / referenceSize_; ++i)
        out.push_back(readObject(objectReference(references, i), depth + 1));
    return out;
}

Json BinaryPlistReader::readDictionary(std::uint64_t& position, unsigned info, int depth) {
    std::uint64_t count = readLength(position, info);
    if (count > std::numeric_limits<std::uint64_t>::max() / 2)
        fail("a dictionary is too large");
    // Every key and value reference is bounds-checked here, before any entry is built.
    auto references = takeItems(position, count * 2, referenceSize_);
    spendDecodingBudget(kDecodedObjectBytes);
    Json out = Json::object();
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string key = readKey(objectReference(references, i));
        // Only the top dictionary is filtered, and only when a filter is set.
        if (depth == 0 && keep_ && !keep_(key))
            continue;
        // A repeated key keeps the value read last.
        out[std::move(key)] = readObject(objectReference(references, count + i), depth + 1);
    }
    return out;
}

std::string BinaryPlistReader::readKey(std::uint64_t index) {
    // A key costs a node and its text like any other string, matching measureKey.
    spendNode();
    std::uint64_t position = objectOffset(index);
    std::uint8_t marker = take(position, 1)[0];
    unsigned kind = marker >> 4;
    if (kind != 0x5 && kind != 0x6)
        fail("a dictionary key is not a string");
    return readString(position, kind, marker & 0xF);
}

} // namespace

bool isBinaryPlist(std::span<const std::uint8_t> bytes) {
    // Only the 8-byte signature is compared; everything else is checked when read.
    return bytes.size() >= kSignature.size() &&
           std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

Json readBinaryPlist(std::span<const std::uint8_t> bytes, const TopLevelKeyFilter& keep) {
    // The reader lives only for this call and holds keep by reference throughout.
    return BinaryPlistReader(bytes, keep).read();
}

} // namespace tandrel
