/*
 * Turns the neutral tree into a binary property list in two steps. add walks the tree depth first,
 * appending each node to objects_ and returning its index. A container takes its index before its
 * children, so the root is object 0. bytes then writes the objects in index order, followed by an
 * offset table and a 32-byte trailer. Equal keys and equal non-data scalars are encoded once and
 * shared through stored_.
 */
#include "model/foundation/coding/BinaryPlistWriter.h"
#include "model/foundation/coding/Coding.h"

#include "model/foundation/coding/PlistTree.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fewest of 1, 2, 4 or 8 bytes that hold `value`.
unsigned bytesFor(std::uint64_t value) {
    // Chooses the width from the magnitude: 300 needs 2 bytes, 70,000 needs 4.
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

void appendBigEndian(Bytes& out, std::uint64_t value, unsigned size) {
    // Writes the low size bytes most significant first: 0x1234 with size 2 gives 0x12 then 0x34.
    for (unsigned shift = size * 8; shift > 0; shift -= 8)
        out.push_back(std::uint8_t(value >> (shift - 8)));
}

// An integer object: unsigned in 1, 2, 4 bytes, two's complement in 8, or 16 bytes past the signed
// range.
void appendInteger(Bytes& out, std::uint64_t value, bool negative) {
    // A negative value arrives as its two's complement bit pattern and takes the 8-byte form,
    // which the reader returns as signed.
    if (negative) {
        out.push_back(0x13);
        appendBigEndian(out, value, 8);
    } else if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        // Values past the signed maximum take 16 bytes with a zero high word, so the reader
        // returns them as unsigned rather than negative.
        out.push_back(0x14);
        appendBigEndian(out, 0, 8);
        appendBigEndian(out, value, 8);
    } else {
        unsigned size = bytesFor(value);
        // The size code is log2 of the width: 4 bytes give 2, so the marker is 0x12.
        out.push_back(std::uint8_t(0x10 | std::countr_zero(size)));
        appendBigEndian(out, value, size);
    }
}

// A marker with its count in the low four bits, or followed by the count as an integer object.
void appendMarker(Bytes& out, std::uint8_t kind, std::uint64_t count) {
    // A low nibble of 0xF means a longer count follows, so only 0 to 14 fit inline; a count of 20
    // is written as the 0xF marker, then 0x10 and 0x14.
    if (count < 15) {
        out.push_back(std::uint8_t(kind << 4 | count));
        return;
    }
    out.push_back(std::uint8_t(kind << 4 | 0xF));
    appendInteger(out, count, false);
}

// The code points of UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
std::u16string utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t point = 0xFFFD;
        const std::size_t length = utf8Sequence(text, i, point);
        // A length of zero still advances one byte, so every pass makes progress.
        i += length > 0 ? length : 1;
        // Code points above 16 bits become a surrogate pair: U+1F600 gives D83D then DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(char16_t(0xD800 + (point >> 10)));
            out.push_back(char16_t(0xDC00 + (point & 0x3FF)));
        } else {
            out.push_back(char16_t(point));
        }
    }
    return out;
}

void appendString(Bytes& out, std::string_view text) {
    // Pure ASCII is stored byte for byte; any other byte sends the whole string to the 2-byte-unit
    // form, counted in units.
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        appendMarker(out, 0x5, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return;
    }
    std::u16string units = utf16(text);
    appendMarker(out, 0x6, units.size());
    for (char16_t unit : units)
        appendBigEndian(out, unit, 2);
}

void appendReal(Bytes& out, double value) {
    // A real that a float holds exactly takes four bytes.
    if (double(float(value)) == value) {
        out.push_back(0x22);
        appendBigEndian(out, std::bit_cast<std::uint32_t>(float(value)), 4);
    } else {
        out.push_back(0x23);
        appendBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
    }
}

class Writer {
public:
    std::size_t add(const Json& node) {
        switch (node.type()) {
        case Json::value_t::array: {
            // Reserving the index before adding children puts every parent before its children.
            std::size_t index = newContainer(0xA);
            std::vector<std::size_t> references;
            references.reserve(node.size());
            for (const Json& element : node)
                references.push_back(add(element));
            objects_[index].references = std::move(references);
            return index;
        }
        case Json::value_t::object: {
            std::size_t index = newContainer(0xD);
            std::vector<std::size_t> keys, values;
            keys.reserve(node.size());
            values.reserve(node.size());
            // References are laid out as all key indices, then all value indices in the same
            // order.
            for (const auto& [key, value] : node.items()) {
                keys.push_back(addKey(key));
                values.push_back(add(value));
            }
            keys.insert(keys.end(), values.begin(), values.end());
            objects_[index].references = std::move(keys);
            return index;
        }
        case Json::value_t::binary:
            // Data is stored once per occurrence.
            objects_.push_back(Object{0, scalarBytes(node), {}});
            return objects_.size() - 1;
        default:
            return addScalar(scalarBytes(node), false);
        }
    }

    Bytes bytes() const {
        // The reference width only has to hold an index, and every index is below the object
        // count.
        const unsigned referenceSize = bytesFor(objects_.size());
        Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(out.size());
            if (object.kind == 0) {
                out.insert(out.end(), object.bytes.begin(), object.bytes.end());
                continue;
            }
            const std::size_t count =
                object.kind == 0xD ? object.references.size() / 2 : object.references.size();
            appendMarker(out, object.kind, count);
            for (std::size_t reference : object.references)
                appendBigEndian(out, reference, referenceSize);
        }
        const std::uint64_t tableOffset = out.size();
        // The table's position exceeds every object offset, so a width that fits it fits them all.
        const unsigned offsetSize = bytesFor(tableOffset);
        for (std::uint64_t offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // Six unused zero bytes, the two widths, then three 8-byte fields make the 32-byte
        // trailer.
        out.insert(out.end(), 6, 0);
        out.push_back(std::uint8_t(offsetSize));
        out.push_back(std::uint8_t(referenceSize));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, 0, 8); // the top object comes first
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    struct Object {
        std::uint8_t kind = 0; // 0xA, 0xD for containers; 0 for a scalar in `bytes`
        Bytes bytes;
        std::vector<std::size_t> references;
    };

    static Bytes scalarBytes(const Json& node) {
        Bytes out;
        switch (node.type()) {
        case Json::value_t::boolean:
            out.push_back(node.get<bool>() ? 0x09 : 0x08);
            break;
        case Json::value_t::number_integer: {
            const auto value = node.get<std::int64_t>();
            appendInteger(out, std::uint64_t(value), value < 0);
            break;
        }
        case Json::value_t::number_unsigned:
            appendInteger(out, node.get<std::uint64_t>(), false);
            break;
        case Json::value_t::number_float:
            appendReal(out, node.get<double>());
            break;
        case Json::value_t::string:
            appendString(out, node.get_ref<const std::string&>());
            break;
        case Json::value_t::binary: {
            const auto& data = node.get_binary();
            appendMarker(out, 0x4, data.size());
            out.insert(out.end(), data.begin(), data.end());
            break;
        }
        default: // null: property lists have none
            appendString(out, kPlistNullMarker);
            break;
        }
        return out;
    }

    std::size_t newContainer(std::uint8_t kind) {
        objects_.push_back(Object{kind, {}, {}});
        return objects_.size() - 1;
    }

    std::size_t addKey(const std::string& key) {
        Bytes bytes;
        appendString(bytes, key);
        return addScalar(std::move(bytes), true);
    }

    // Equal keys, and equal scalar values other than data, share one object.
    std::size_t addScalar(Bytes bytes, bool key) {
        // Identity is the encoded bytes, so the integer 1 and the real 1.0 stay distinct; the
        // prefix separates a key from a value with the same text.
        std::string identity(1, key ? 'k' : 'v');
        identity.append(bytes.begin(), bytes.end());
        // A new identity maps to the index the object is about to take; a known one returns the
        // earlier index, and these bytes are discarded.
        auto [found, added] = stored_.try_emplace(std::move(identity), objects_.size());
        if (added)
            objects_.push_back(Object{0, std::move(bytes), {}});
        return found->second;
    }

    std::vector<Object> objects_;
    std::unordered_map<std::string, std::size_t> stored_;
};

} // namespace

// add runs once on the root before bytes, which names object 0 as the top.
std::vector<std::uint8_t> writeBinaryPlist(const Json& tree) {
    Writer writer;
    writer.add(tree);
    return writer.bytes();
}

} // namespace tandrel
