#pragma once
// Records read from JSON text as it is parsed, set against the same records read from the text's
// tree: for any text both give equal records or fail with the same message, and where the tree
// decodes, a budget refuses both at the same limit.
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/DecodingBudget.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::fuzz {

// What one way of decoding gave: the record's JSON text, or the message it failed with; and what
// it charged to the budget.
struct DecodeOutcome {
    std::optional<std::string> record;
    std::string error;
    std::size_t charged = 0;
    // For a message: all that its decode was charged, tree or records.
    std::size_t spent = 0;

    bool sameResult(const DecodeOutcome& other) const {
        return record == other.record && error == other.error;
    }
    std::string text() const { return record ? *record : "error: " + error; }
};

template <class Decode> DecodeOutcome outcomeOf(const Decode& decode) {
    DecodingBudget measure(std::numeric_limits<std::size_t>::max());
    try {
        auto value = decode();
        return {encodeJSON(value), {}, measure.spent()};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what(), measure.spent()};
    }
}

// At most one batch of charges apart: a budget refuses both at the same limit.
inline bool chargedAlike(std::size_t a, std::size_t b) {
    constexpr std::size_t batch = std::size_t(16) << 10;
    return std::max(a, b) - std::min(a, b) <= batch;
}

inline std::string differenceText(std::string_view what, const DecodeOutcome& tree,
                                  const DecodeOutcome& events) {
    return std::string(what) + ": tree " + tree.text() + " (" + std::to_string(tree.charged) +
           " charged), events " + events.text() + " (" + std::to_string(events.charged) + " charged)";
}

// Whether an object of `text` gives a key twice: the events may then build records of a value the
// tree replaces before any are built of it. False for text that is not JSON.
inline bool repeatsAKey(std::string_view text) {
    class Keys final : public nlohmann::json_sax<Json> {
    public:
        bool repeated = false;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override {
            open_.emplace_back();
            return true;
        }
        bool key(string_t& key) override {
            repeated = repeated || !open_.back().insert(key).second;
            return true;
        }
        bool end_object() override {
            open_.pop_back();
            return true;
        }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
            return false;
        }

    private:
        std::vector<std::set<std::string>> open_;
    };
    Keys keys;
    return Json::sax_parse(text, &keys) && keys.repeated;
}

// Charged alike: to the byte where no key is given twice, else within one batch.
inline bool chargedAlike(std::size_t a, std::size_t b, bool exactly) {
    return exactly ? a == b : chargedAlike(a, b);
}

// Empty when reading `text` as a T from events agrees with reading it from its tree; else what
// differs.
template <class T> std::string recordsDifference(std::string_view text, const TopLevelKeyFilter& keep = {}) {
    std::size_t treeStructure = 0;
    const auto tree = outcomeOf([&] {
        Json parsed = parseJsonText(text, keep);
        treeStructure = decodingBudgetSpent();
        return fromTree<T>(parsed);
    });
    std::size_t structure = 0;
    const auto decoded = outcomeOf([&] { return decodeJSONRecords<T>(text, keep, &structure); });
    if (!decoded.sameResult(tree))
        return differenceText("decodeJSONRecords", tree, decoded);
    const auto read = outcomeOf([&] { return readJSONRecords<T>(text, keep); });
    if (read.record && read.record != tree.record)
        return differenceText("readJSONRecords", tree, read);
    if (!tree.record)
        return {};
    // Where the events read the records, a budget refuses both at the same limit; either way the
    // records are said to hold what the tree's held.
    const bool exactly = !repeatsAKey(text);
    if (read.record && !chargedAlike(read.charged, tree.charged, exactly))
        return differenceText("charges of readJSONRecords", tree, read);
    if (!chargedAlike(decoded.charged - structure, tree.charged - treeStructure, exactly))
        return differenceText("records held by decodeJSONRecords",
                              DecodeOutcome{tree.record, {}, tree.charged - treeStructure},
                              DecodeOutcome{decoded.record, {}, decoded.charged - structure});
    return {};
}

// Whether the events alone make a T of `text`, without falling back on the tree.
template <class T> bool eventsRead(std::string_view text, const TopLevelKeyFilter& keep = {}) {
    return outcomeOf([&] { return readJSONRecords<T>(text, keep); }).record.has_value();
}

} // namespace tandrel::fuzz
