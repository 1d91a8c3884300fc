/*
 * Implements the builder's event handlers: each scalar and key is pushed on its stack, each
 * opening records where its values start in values_, and each end moves those waiting values into
 * one container that replaces them. A refused top-level entry is tracked by a flag for its value
 * and by a count of the containers opened inside it, so nothing under it is kept or charged.
 * Charges pass through a batch that take() settles before handing out the finished value.
 */
#include "model/foundation/coding/BudgetedTreeBuilder.h"

#include "model/foundation/coding/DecodingBudget.h"
#include "model/foundation/coding/NestingDepth.h"

#include <iterator>
#include <utility>

namespace tandrel {

// Each object is charged kDecodedObjectBytes for its block, so the build stops wherever the
// library's object type takes more than that.
static_assert(sizeof(Json::object_t) <= kDecodedObjectBytes, "an object is charged less than its block");

void BatchedCharges::settle() {
    // The total is zeroed before it is spent, so a charge refused by a throw is not spent again by
    // a later settle.
    spendDecodingBudget(std::exchange(unsettled_, 0));
}

BudgetedTreeBuilder::BudgetedTreeBuilder(const TopLevelKeyFilter& keep, bool charges)
    : keep_(keep), charges_(charges) {}

Json BudgetedTreeBuilder::take() {
    // Settling first makes a tree whose final charges pass the budget throw here rather than be
    // returned; after a whole parse the stack holds the one top-level value.
    charged_.settle();
    Json tree = std::move(values_.back());
    // Leaves the stacks empty for the next parse.
    values_.clear();
    return tree;
}

bool BudgetedTreeBuilder::value(Json&& scalar) {
    if (skipsNextValue())
        return true;
    charge(decodedScalarCharge(scalar));
    values_.push_back(std::move(scalar));
    return true;
}

bool BudgetedTreeBuilder::end_object() {
    if (!closesSkipped())
        close(objectOfWaitingValues(open_.back()));
    return true;
}

bool BudgetedTreeBuilder::end_array() {
    if (!closesSkipped())
        close(arrayOfWaitingValues(open_.back()));
    return true;
}

bool BudgetedTreeBuilder::key(Json::string_t& key) {
    if (skippedDepth_ > 0)
        return true;
    // One open container means the key is in the top-level object; a refused key is neither
    // charged nor kept, and the flag drops the value that follows it.
    if (open_.size() == 1 && keep_ && !keep_(key)) {
        skipNext_ = true;
        return true;
    }
    charge(decodedKeyCharge(key.size()));
    keys_.push_back(std::move(key));
    return true;
}

// True while inside a refused entry, and for the refused entry's own value (which it consumes).
bool BudgetedTreeBuilder::skipsNextValue() {
    if (skippedDepth_ > 0)
        return true;
    return std::exchange(skipNext_, false);
}

bool BudgetedTreeBuilder::open(Json::value_t type) {
    // Skipped containers count toward the depth too, so a refused entry cannot nest past the bound
    // unchecked.
    checkNestingDepth(open_.size() + skippedDepth_ + 1);
    if (skipsNextValue()) {
        // A container that is a refused value, or lies inside one, only raises the count; its end
        // is matched by closesSkipped().
        ++skippedDepth_;
        return true;
    }
    charge(
        decodedContainerCharge(type == Json::value_t::object ? ContainerKind::object : ContainerKind::array));
    open_.push_back(values_.size());
    return true;
}

bool BudgetedTreeBuilder::closesSkipped() {
    if (skippedDepth_ == 0)
        return false;
    --skippedDepth_;
    return true;
}

// The innermost open object, from its values waiting from `first` on and their keys.
Json BudgetedTreeBuilder::objectOfWaitingValues(std::size_t first) {
    Json object(Json::value_t::object);
    auto& entries = *object.get_ptr<Json::object_t*>();
    entries.reserve(values_.size() - first);
    // Every value of an open object was preceded by its key, so this object's keys are the last
    // ones pushed: for 3 waiting values and 5 keys, keys 2 to 4.
    const auto keysOfObject = keys_.end() - std::ptrdiff_t(values_.size() - first);
    auto key = keysOfObject;
    // A clear bit proves the key unseen, so it is appended without a lookup; a set bit may be a
    // collision, so emplace() checks for a real repeat.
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
    // Drops the keys just moved from, leaving those of the enclosing objects.
    keys_.erase(keysOfObject, keys_.end());
    return object;
}

Json BudgetedTreeBuilder::arrayOfWaitingValues(std::size_t first) {
    Json array(Json::value_t::array);
    array.get_ptr<Json::array_t*>()->assign(std::make_move_iterator(values_.begin() + std::ptrdiff_t(first)),
                                            std::make_move_iterator(values_.end()));
    return array;
}

// Replaces the innermost open container's waiting values with the container itself.
void BudgetedTreeBuilder::close(Json container) {
    // Drops the moved-from values, which start at the position recorded when the container opened.
    values_.erase(values_.begin() + std::ptrdiff_t(open_.back()), values_.end());
    open_.pop_back();
    values_.push_back(std::move(container));
}

} // namespace tandrel
