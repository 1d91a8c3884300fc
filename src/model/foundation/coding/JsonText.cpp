#include "model/foundation/coding/JsonText.h"

#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/NestingDepth.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace tandrel {
namespace {

static_assert(sizeof(Json::object_t) <= kDecodedObjectBytes, "an object is charged less than its block");

// At most this much of the tree is built beyond the budget before it is refused.
constexpr std::size_t kChargeBatchBytes = std::size_t(16) << 10;

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

bool containsBinary(const Json& tree) {
    if (tree.is_binary())
        return true;
    if (tree.is_structured())
        for (const auto& element : tree)
            if (containsBinary(element))
                return true;
    return false;
}

// The text's characters as the parser reads them: a pointer, in a type of this file's own, so that
// the parser's per-character code used here is the copy compiled with this file (at -O3, see
// CMakeLists.txt) rather than one another file instantiated for plain pointers.
class TextCursor {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TextCursor() = default;
    explicit TextCursor(const char* at) : at_(at) {}
    reference operator*() const { return *at_; }
    TextCursor& operator++() {
        ++at_;
        return *this;
    }
    TextCursor operator++(int) {
        TextCursor before = *this;
        ++at_;
        return before;
    }
    friend bool operator==(TextCursor, TextCursor) = default;

private:
    const char* at_ = nullptr;
};

// Builds the tree from the parser's events, charging each node to the budget in scope as it is
// made, refusing containers nested past the bound, and skipping unbuilt and uncharged the entries
// of the top-level object that `keep` refuses. The values (and keys) of the open containers wait
// on one stack each and every container is built once, at its end, at its final size: no container
// grows entry by entry. Each event costs the same whatever came before it and nothing built is
// copied, so the parse stays linear in the text.
class BudgetedTreeBuilder {
public:
    explicit BudgetedTreeBuilder(const TopLevelKeyFilter& keep) : keep_(keep) {}

    // The tree, once the parser has read the whole text; throws CodingError when its last charges
    // pass the budget.
    Json take() {
        settle();
        return std::move(values_.back());
    }

    bool null() { return addScalar(nullptr); }
    bool boolean(bool value) { return addScalar(value); }
    bool number_integer(Json::number_integer_t value) { return addScalar(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return addScalar(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return addScalar(value); }
    bool string(Json::string_t& value) {
        if (skipsNextValue())
            return true;
        charge(kDecodedTreeNodeBytes + kDecodedStringBytes + decodedTextBytes(value.size()));
        values_.emplace_back(std::move(value));
        return true;
    }
    bool binary(Json::binary_t& value) { return addScalar(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() {
        if (!closesSkipped())
            close(objectOfWaitingValues(open_.back()));
        return true;
    }
    bool end_array() {
        if (!closesSkipped())
            close(arrayOfWaitingValues(open_.back()));
        return true;
    }

    bool key(Json::string_t& key) {
        if (skippedDepth_ > 0)
            return true;
        if (open_.size() == 1 && keep_ && !keep_(key)) {
            skipNext_ = true;
            return true;
        }
        charge(kDecodedTreeNodeBytes + decodedTextBytes(key.size()));
        keys_.push_back(std::move(key));
        return true;
    }

    // Thrown as its own type (a parse error, an out-of-range number), as the plain parser does.
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error) {
        throw error;
    }

private:
    // True while inside a refused entry, and for the refused entry's own value (which it consumes).
    bool skipsNextValue() {
        if (skippedDepth_ > 0)
            return true;
        return std::exchange(skipNext_, false);
    }

    template <class Value> bool addScalar(Value&& value) {
        if (skipsNextValue())
            return true;
        charge(kDecodedTreeNodeBytes);
        values_.emplace_back(std::forward<Value>(value));
        return true;
    }

    bool open(Json::value_t type) {
        checkNestingDepth(open_.size() + skippedDepth_ + 1);
        if (skipsNextValue()) {
            ++skippedDepth_;
            return true;
        }
        charge(kDecodedTreeNodeBytes + (type == Json::value_t::object ? kDecodedObjectBytes : 0));
        open_.push_back(values_.size());
        return true;
    }

    // Charges go to the budget a batch at a time: each is a call and, for a budget drawing on a
    // shared pool, an atomic update, as dear as building a small node.
    void charge(std::size_t bytes) {
        unsettled_ += bytes;
        if (unsettled_ >= kChargeBatchBytes)
            settle();
    }
    void settle() { spendDecodingBudget(std::exchange(unsettled_, 0)); }

    bool closesSkipped() {
        if (skippedDepth_ == 0)
            return false;
        --skippedDepth_;
        return true;
    }

    // The innermost open object, from its values waiting from `first` on and their keys.
    Json objectOfWaitingValues(std::size_t first) {
        Json object(Json::value_t::object);
        auto& entries = *object.get_ptr<Json::object_t*>();
        entries.reserve(values_.size() - first);
        const auto keysOfObject = keys_.end() - std::ptrdiff_t(values_.size() - first);
        auto key = keysOfObject;
        std::uint64_t keysSketch = 0;
        for (auto value = values_.begin() + std::ptrdiff_t(first); value != values_.end(); ++value, ++key) {
            const std::uint64_t bit = keySketchBit(*key);
            if (!(keysSketch & bit)) {
                keysSketch |= bit;
                entries.appendAbsent(std::move(*key), std::move(*value));
                continue;
            }
            // A repeated key keeps its first place and takes its last value.
            auto [entry, added] = entries.emplace(std::move(*key), std::move(*value));
            if (!added)
                entry->second = std::move(*value);
        }
        keys_.erase(keysOfObject, keys_.end());
        return object;
    }

    Json arrayOfWaitingValues(std::size_t first) {
        Json array(Json::value_t::array);
        array.get_ptr<Json::array_t*>()->assign(
            std::make_move_iterator(values_.begin() + std::ptrdiff_t(first)),
            std::make_move_iterator(values_.end()));
        return array;
    }

    // Replaces the innermost open container's waiting values with the container itself.
    void close(Json container) {
        values_.erase(values_.begin() + std::ptrdiff_t(open_.back()), values_.end());
        open_.pop_back();
        values_.push_back(std::move(container));
    }

    const TopLevelKeyFilter& keep_;
    std::vector<Json> values_;      // the values of the open containers, outermost first
    std::vector<std::string> keys_; // the keys of those values that belong to open objects
    std::vector<std::size_t> open_; // where each open container's values start in values_
    bool skipNext_ = false;
    std::size_t skippedDepth_ = 0;
    std::size_t unsettled_ = 0; // charged, not yet spent from the budget
};

} // namespace

std::string jsonText(const Json& tree) {
    // Text read from a property list need not be valid UTF-8; it is written with U+FFFD in place
    // of the bad bytes rather than failing the whole message.
    constexpr auto replaceInvalid = Json::error_handler_t::replace;
    if (!containsBinary(tree))
        return tree.dump(-1, ' ', false, replaceInvalid);
    return withBinaryAsBase64(tree).dump(-1, ' ', false, replaceInvalid);
}

Json parseJsonText(std::string_view text, const TopLevelKeyFilter& keep) {
    try {
        BudgetedTreeBuilder builder(keep);
        Json::sax_parse(TextCursor(text.data()), TextCursor(text.data() + text.size()), &builder);
        return builder.take();
    } catch (const Json::exception& error) {
        throw CodingError(std::string("The data is not valid JSON: ") + error.what());
    }
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0})
            out += kBase64Alphabet[(n >> shift) & 63];
    }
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
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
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
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(accumulator >> bits));
        }
    }
    return out;
}

} // namespace tandrel
