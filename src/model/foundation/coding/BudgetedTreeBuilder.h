#pragma once
// Builds the neutral tree from a JSON parser's events, charging each node to the budget in scope as
// it is made, refusing containers nested past the bound, and skipping unbuilt and uncharged the
// entries of the top-level object that `keep` refuses. The values (and keys) of the open
// containers wait on one stack each and every container is built once, at its end, at its final
// size: no container grows entry by entry. Each event costs the same whatever came before it and
// nothing built is copied, so the parse stays linear in the text.
#include "model/foundation/coding/CodingDeclarations.h"
#include "model/foundation/coding/DecodingBudget.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace tandrel {

// What one node of each kind is charged as the tree is built (DecodingBudget.h).
inline std::size_t decodedStringCharge(std::size_t length) {
    return kDecodedTreeNodeBytes + kDecodedStringBytes + decodedTextBytes(length);
}
inline std::size_t decodedScalarCharge(const Json& value) {
    if (value.is_string())
        return decodedStringCharge(value.get_ref<const Json::string_t&>().size());
    return kDecodedTreeNodeBytes;
}
inline std::size_t decodedContainerCharge(ContainerKind kind) {
    return kDecodedTreeNodeBytes + (kind == ContainerKind::object ? kDecodedObjectBytes : 0);
}
inline std::size_t decodedKeyCharge(std::size_t length) {
    return kDecodedTreeNodeBytes + decodedTextBytes(length);
}

// Charges to the budget in scope, a batch at a time: each charge is a call and, for a budget
// drawing on a shared pool, an atomic update, as dear as building a small node. At most one batch
// is built beyond the budget before it is refused.
class BatchedCharges {
public:
    void add(std::size_t bytes) {
        unsettled_ += bytes;
        if (unsettled_ >= kBatchBytes)
            settle();
    }
    // Spends what is charged and not spent yet.
    void settle();
    std::size_t unsettled() const { return unsettled_; }

private:
    static constexpr std::size_t kBatchBytes = std::size_t(16) << 10;
    std::size_t unsettled_ = 0;
};

class BudgetedTreeBuilder {
public:
    // `charges`: false when whoever feeds the events charges them itself.
    explicit BudgetedTreeBuilder(const TopLevelKeyFilter& keep, bool charges = true);

    // The tree, once the parser has read the whole text; throws CodingError when its last charges
    // pass the budget. The builder may then build another.
    Json take();

    bool null() { return value(nullptr); }
    bool boolean(bool flag) { return value(flag); }
    bool number_integer(Json::number_integer_t number) { return value(number); }
    bool number_unsigned(Json::number_unsigned_t number) { return value(number); }
    bool number_float(Json::number_float_t number, const Json::string_t&) { return value(number); }
    bool string(Json::string_t& text) { return value(std::move(text)); }
    bool binary(Json::binary_t& bytes) { return value(std::move(bytes)); }
    // Any scalar value.
    bool value(Json&& scalar);

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object();
    bool end_array();
    bool key(Json::string_t& key);

    // Thrown as its own type (a parse error, an out-of-range number), as the plain parser does.
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error) {
        throw error;
    }

private:
    bool skipsNextValue();
    bool open(Json::value_t type);
    void charge(std::size_t bytes) {
        if (charges_)
            charged_.add(bytes);
    }
    bool closesSkipped();
    Json objectOfWaitingValues(std::size_t first);
    Json arrayOfWaitingValues(std::size_t first);
    void close(Json container);

    const TopLevelKeyFilter& keep_;
    const bool charges_;
    std::vector<Json> values_;      // the values of the open containers, outermost first
    std::vector<std::string> keys_; // the keys of those values that belong to open objects
    std::vector<std::size_t> open_; // where each open container's values start in values_
    bool skipNext_ = false;
    std::size_t skippedDepth_ = 0;
    BatchedCharges charged_;
};

} // namespace tandrel
