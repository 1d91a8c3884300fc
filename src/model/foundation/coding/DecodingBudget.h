#pragma once
// A bound on the memory that decoding one input from outside may build. A payload can decode to far
// more than it weighs: a compressed one, a property list whose objects are shared many times over,
// or many small entries that each become a large record. While a budget is in scope on a thread,
// the tree readers and the record decoders on that thread charge what they build to it, and the
// charge that would pass its limit throws CodingError. Without one in scope nothing is charged.
#include "model/foundation/coding/Json.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tandrel {

// What a reader charges for one node of the tree (a value, or a key with its entry): about what
// the node, its slot in its container and its share of the container's index take.
inline constexpr std::size_t kDecodedTreeNodeBytes = 64;
// What an object takes beyond its node: its own block, keys' index included. Without it an input of
// empty objects took about twice the memory it was charged. The block's size depends on the compiler
// (Clang lays the object out 8 bytes larger than GCC): the tree readers check that it fits.
inline constexpr std::size_t kDecodedObjectBytes = 80;
// What a string or byte value takes beyond its node: the tree keeps each in a block of its own.
inline constexpr std::size_t kDecodedStringBytes = 48;

// What text of `length` bytes (a string or a key) takes: short text lives inside its string, longer
// text in a block of its own, which a reader may have grown to twice the text as it read it.
constexpr std::size_t decodedTextBytes(std::size_t length) {
    constexpr std::size_t heldInPlace = 15;
    return length <= heldInPlace ? length : 2 * length;
}

// What the largest show a controller is expected to hold (3,000 slides of 16 layers, every setting
// set) charges as it decodes, about 350 MiB of tree and records, with room to spare: the bound for
// one received state or one opened document.
inline constexpr std::size_t largestShowDecodedBytes = std::size_t(400) << 20;

// Bytes shared by the budgets drawn on it, so that the decodes running at once stay within one
// bound together. Safe from any thread.
class DecodingPool {
public:
    explicit DecodingPool(std::size_t limit) : limit_(limit) {}
    DecodingPool(const DecodingPool&) = delete;
    DecodingPool& operator=(const DecodingPool&) = delete;

    // False, and nothing taken, when `bytes` more would pass the limit.
    bool take(std::size_t bytes);
    void give(std::size_t bytes);
    std::size_t inUse() const { return inUse_.load(); }

    // Makes every budget drawing on the pool that exists now fail at its next charge, so that
    // quitting need not wait for decodes whose result nobody will use. Later budgets are unaffected.
    void stopDecodesInProgress() { stops_.fetch_add(1); }
    std::size_t stops() const { return stops_.load(std::memory_order_relaxed); }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> inUse_{0};
    std::atomic<std::size_t> stops_{0};
};

// A decode refused by its budget: past its limit, stopped, or with the pool spent. Whatever else
// reads the same input is refused as well.
struct DecodingRefused : CodingError {
    using CodingError::CodingError;
};
// Refused for passing the budget's limit, rather than stopped or short of the pool.
struct DecodedSizeRefused : DecodingRefused {
    using DecodingRefused::DecodingRefused;
};

// In scope on the constructing thread from construction to destruction; budgets nest, the latest
// one is charged. Destroy it on the thread that made it.
class DecodingBudget {
public:
    // `abandon`: once it reads true, the next charge fails, so that a decode whose result is no
    // longer wanted stops early.
    explicit DecodingBudget(std::size_t limit, DecodingPool* pool = nullptr,
                            const std::atomic<bool>* abandon = nullptr);
    // Gives what it drew back to the pool.
    ~DecodingBudget();
    DecodingBudget(const DecodingBudget&) = delete;
    DecodingBudget& operator=(const DecodingBudget&) = delete;

    // Throws CodingError when `bytes` more would pass the limit or the pool's, once the pool has
    // stopped the decodes in progress, or once the decode is to be abandoned.
    void spend(std::size_t bytes);
    std::size_t spent() const { return spent_; }
    std::size_t left() const { return limit_ - spent_; }
    // What was spent, with the charge refused for passing the limit: what the decode asked for.
    std::size_t asked() const { return spent_ + refused_; }

private:
    const std::size_t limit_;
    DecodingPool* const pool_;
    const std::size_t poolStops_;
    const std::atomic<bool>* const abandon_;
    std::size_t spent_ = 0;
    std::size_t refused_ = 0;
    DecodingBudget* const outer_;
};

// Charges the budget in scope on this thread; nothing without one.
void spendDecodingBudget(std::size_t bytes);
// Throws as spendDecodingBudget would when `bytes` more would pass the limit of the budget in
// scope, charging nothing: a reader that knows what it will build refuses it before building.
void requireDecodingBudget(std::uint64_t bytes);
bool decodingBudgetInScope();
// What the budget in scope has spent; 0 without one.
std::size_t decodingBudgetSpent();

} // namespace tandrel
