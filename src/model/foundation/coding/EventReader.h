#pragma once
// The JSON parser's event handler for reading records straight from text (EventDecoding.h): it
// charges each event what the tree reader charges for it, skips what nothing reads, and hands the
// rest to the frame reading the innermost open container.
#include "model/foundation/coding/BudgetedTreeBuilder.h"
#include "model/foundation/coding/DecodingBudget.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandrel {

class EventReader;

// Text that is not JSON: the tree reader refuses it as well.
struct MalformedText : CodingError {
    using CodingError::CodingError;
};

// Whether a failure to read records from events is final: the tree decoder would refuse the same
// input, and reading it again could only cost more.
inline bool refusesEveryReading(const CodingError& error) {
    return dynamic_cast<const DecodingRefused*>(&error) || dynamic_cast<const MalformedText*>(&error);
}

// Memory for the frames, which end in the reverse order they begin: each takes the next bytes of
// a chunk, and gives them back by moving the top down again.
class FrameArena {
public:
    static constexpr std::size_t kChunkBytes = std::size_t(16) << 10;
    FrameArena() = default;
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;
    void* allocate(std::size_t bytes);
    // Gives back the latest allocation still held.
    void releaseLatest();

private:
    struct Top {
        std::size_t chunk = 0;
        std::size_t used = 0;
    };
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::vector<Top> marks_; // the top before each allocation held
    Top top_;
};

// Reads one open container (or, at the root, the one value of the text).
class EventFrame {
public:
    explicit EventFrame(EventReader& reader) : reader_(reader) {}
    virtual ~EventFrame() = default;
    EventFrame(const EventFrame&) = delete;
    EventFrame& operator=(const EventFrame&) = delete;

    // A key of the object read, naming the value that comes next.
    virtual void key(std::string&) {}
    // A scalar value at the frame's position; strings come apart, so that they can be moved.
    virtual void scalar(Json&& value) = 0;
    virtual void string(std::string& text) { scalar(Json(std::move(text))); }
    // A container opens at the frame's position: the frame that reads it, or none when this frame
    // reads it itself.
    virtual EventFrame* open(ContainerKind kind) = 0;
    // The container read ends (or one this frame reads itself): true when the frame is done.
    virtual bool close(ContainerKind kind) = 0;
    // A frame this one opened is done.
    virtual void childEnded() {}

protected:
    EventReader& reader_;
};

// The parser's event handler: charges each event as the tree reader would, skips what is not read
// (a key no record field has, an entry `keep` refuses) and hands the rest to the innermost frame.
class EventReader {
public:
    explicit EventReader(const TopLevelKeyFilter& keep) : keep_(keep) {}
    ~EventReader();
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Reads the whole text into `root`; throws CodingError on malformed text, text nested too
    // deeply, a value its coder refuses, or charges past the budget.
    void read(std::string_view text, EventFrame& root);
    // What the events were charged (the records' own charges are not counted).
    std::size_t charged() const { return charged_; }
    // What the budget in scope has been charged, what the reader holds back for its next batch
    // included.
    std::size_t budgetCharged() const { return decodingBudgetSpent() + charges_.unsettled(); }

    template <class Frame, class... Args> Frame* make(Args&&... args) {
        static_assert(alignof(Frame) <= alignof(std::max_align_t) &&
                      sizeof(Frame) <= FrameArena::kChunkBytes);
        void* memory = frameMemory_.allocate(sizeof(Frame));
        try {
            return ::new (memory) Frame(*this, std::forward<Args>(args)...);
        } catch (...) {
            frameMemory_.releaseLatest();
            throw;
        }
    }
    // The value after the current key is read and charged, and dropped.
    void skipNextValue() { skipNext_ = Skip::charged; }

    // Where the open records keep their fields' addresses and whether each was given a value.
    std::vector<void*> fieldSlots;
    std::vector<unsigned char> fieldsGiven;
    // Builds the tree of a value whose coder reads a tree: one at a time, as such a value reads
    // everything inside it itself. It charges nothing; the reader charges the events.
    BudgetedTreeBuilder& treeBuilder() { return treeBuilder_; }
    // Charges what the records themselves take (not counted in charged()).
    void chargeRecords(std::size_t bytes) { charges_.add(bytes); }

    bool null() { return scalar(nullptr); }
    bool boolean(bool flag) { return scalar(flag); }
    bool number_integer(Json::number_integer_t number) { return scalar(number); }
    bool number_unsigned(Json::number_unsigned_t number) { return scalar(number); }
    bool number_float(Json::number_float_t number, const Json::string_t&) { return scalar(number); }
    bool string(Json::string_t& text);
    bool binary(Json::binary_t& bytes) { return scalar(std::move(bytes)); }
    bool start_object(std::size_t) { return open(ContainerKind::object); }
    bool start_array(std::size_t) { return open(ContainerKind::array); }
    bool end_object() { return close(ContainerKind::object); }
    bool end_array() { return close(ContainerKind::array); }
    bool key(Json::string_t& key);
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error) {
        throw error;
    }

private:
    enum class Skip { none, charged, uncharged };

    bool scalar(Json&& value);
    bool open(ContainerKind kind);
    bool close(ContainerKind kind);
    // Whether the value now beginning is skipped, and so whether it is charged.
    bool skipsValue();
    // Charges the value now beginning `cost`, as the tree reader would (but for a skip the tree
    // reader makes uncharged); false when it is skipped.
    bool takesValue(std::size_t cost);
    void charge(std::size_t bytes) {
        charges_.add(bytes);
        charged_ += bytes;
    }
    void destroy(EventFrame* frame);

    const TopLevelKeyFilter& keep_;
    FrameArena frameMemory_;
    std::vector<EventFrame*> frames_; // the root's first; owned from the second on
    std::size_t depth_ = 0;           // containers open, skipped ones included
    Skip skipNext_ = Skip::none;
    Skip skipping_ = Skip::none; // while inside a skipped container
    std::size_t skippedDepth_ = 0;
    BatchedCharges charges_;
    std::size_t charged_ = 0;
    BudgetedTreeBuilder treeBuilder_{noFilter(), false};

    static const TopLevelKeyFilter& noFilter() {
        static const TopLevelKeyFilter& none = *new TopLevelKeyFilter;
        return none;
    }
};

} // namespace tandrel
