/*
 * Writes trees as compact JSON text and reads JSON text back into trees, with the base64 coding
 * that byte fields use in text. Writing first looks for any byte field; only when there is one
 * does it build a copy with each byte field replaced by its base64 string, so other trees are
 * dumped as they stand. Reading hands the fast event reader's events to a BudgetedTreeBuilder
 * given the key filter, and turns any exception of the JSON library into a CodingError.
 */
#include "model/foundation/coding/JsonText.h"

#include "model/foundation/coding/BudgetedTreeBuilder.h"
#include "model/foundation/coding/JsonEventParser.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tandrel {
namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Rebuilds arrays and objects node by node; object keys are appended in iteration order, so the
// copy keeps the tree's key order.
Json withBinaryAsBase64(const Json& tree) {
    switch (tree.type()) {
    case Json::value_t::binary:
        return base64Encode(tree.get_binary());
    case Json::value_t::array: {
        Json out = Json::array();
        for (const auto& element : tree)
            out.push_back(withBinaryAsBase64(element));
        return out;
    }
    case Json::value_t::object: {
        Json out = Json::object();
        for (const auto& [key, value] : tree.items())
            out[key] = withBinaryAsBase64(value);
        return out;
    }
    default:
        return tree;
    }
}

// Stops at the first byte field found; iterating an object visits its values.
bool containsBinary(const Json& tree) {
    if (tree.is_binary())
        return true;
    if (tree.is_structured())
        for (const auto& element : tree)
            if (containsBinary(element))
                return true;
    return false;
}

} // namespace

std::string jsonText(const Json& tree) {
    // Text read from a property list need not be valid UTF-8; it is written with U+FFFD in place
    // of the bad bytes rather than failing the whole message.
    constexpr auto replaceInvalid = Json::error_handler_t::replace;
    // Without byte fields the tree is dumped directly, sparing a copy of the whole tree.
    if (!containsBinary(tree))
        return tree.dump(-1, ' ', false, replaceInvalid);
    return withBinaryAsBase64(tree).dump(-1, ' ', false, replaceInvalid);
}

Json parseJsonText(std::string_view text, const TopLevelKeyFilter& keep) {
    try {
        BudgetedTreeBuilder builder(keep);
        readJsonEvents<Json>(text, builder);
        return builder.take();
    } catch (const Json::exception& error) {
        throw CodingError(std::string("The data is not valid JSON: ") + error.what());
    }
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes gives four characters: 0x4D 0x61 0x6E makes n = 0x4D616E,
    // whose 6-bit indices 19, 22, 5, 46 give "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0})
            out += kBase64Alphabet[(n >> shift) & 63];
    }
    // One leftover byte gives two characters and "==", two give three characters and "=".
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t n = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> base64Decode(std::string_view text) {
    std::array<int, 256> value;
    value.fill(-1);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i)
        value[std::uint8_t(kBase64Alphabet[i])] = int(i);
    // Padding is dropped unchecked, so padded and unpadded text both decode.
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // A length of 1 mod 4 leaves only 6 bits, too few for a byte; 2 and 3 leave one and two bytes,
    // and spare low bits are dropped.
    if (text.size() % 4 == 1)
        throw CodingError("The data is not valid base64.");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        int v = value[std::uint8_t(c)];
        if (v < 0)
            throw CodingError("The data is not valid base64.");
        accumulator = accumulator << 6 | std::uint32_t(v);
        bits += 6;
        // Bits stays below 8 after each step, so only its low 14 bits matter and older bits
        // shifted out of the accumulator were already written.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(accumulator >> bits));
        }
    }
    return out;
}

} // namespace tandrel
