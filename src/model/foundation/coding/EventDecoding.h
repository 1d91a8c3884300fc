#pragma once
// Records decoded straight from the JSON parser's events, with no neutral tree between the text and
// them: what a large state costs is then little more than its records. Each open container is read
// by a frame made for what it fills: a record's fields, a list, a set, a keyed map. A value whose
// coder has a form of its own (a curve written as a list of numbers, say) is built as a tree and
// handed to that coder, as a scalar is. Each event is charged what the tree reader charges for it,
// so a budget refuses the same input either way.
//
// The result is the tree decoder's: where reading from events fails, the tree is built after all,
// so that whatever the tree decoder would refuse, and the reason it gives, stay its own (a key
// repeated after a bad value, say, which the tree reads as the last value alone).
#include "model/foundation/coding/BudgetedTreeBuilder.h"
#include "model/foundation/coding/Coding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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
        static const TopLevelKeyFilter none;
        return none;
    }
};

// Runs the JSON parser over `text`, handing its events to `reader`.
void parseJsonEvents(std::string_view text, EventReader& reader);

// ---- values ---------------------------------------------------------------------------------

template <class T> EventFrame* openFrameFor(T& target, ContainerKind kind, EventReader& reader);

template <class F> void decodeScalarInto(F& target, Json&& value) {
    target = Coding<F>::decode(value);
}

// A string is moved into a text field rather than copied through a tree node.
template <class F> void decodeStringInto(F& target, std::string& text, EventReader& reader) {
    if constexpr (std::is_same_v<F, std::string> || std::is_same_v<F, std::optional<std::string>>) {
        reader.chargeRecords(text.size());
        target = std::move(text);
    } else {
        target = Coding<F>::decode(Json(std::move(text)));
    }
}

template <class T, class Form>
concept ReadsAs = requires {
    typename Coding<T>::Form;
}
&&std::is_same_v<typename Coding<T>::Form, Form>;

// ---- frames ---------------------------------------------------------------------------------

// A value whose coder reads a form of its own, or a container of a type its field does not take:
// built as a tree (charged by the reader, not again here) and decoded by its coder.
template <class T> class TreeFrame final : public EventFrame {
public:
    TreeFrame(EventReader& reader, T& target, ContainerKind kind)
        : EventFrame(reader), target_(target), builder_(reader.treeBuilder()) {
        open(kind);
    }
    void key(std::string& key) override { builder_.key(key); }
    void scalar(Json&& value) override { builder_.value(std::move(value)); }
    EventFrame* open(ContainerKind kind) override {
        if (kind == ContainerKind::object)
            builder_.start_object(0);
        else
            builder_.start_array(0);
        ++depth_;
        return nullptr;
    }
    bool close(ContainerKind kind) override {
        if (kind == ContainerKind::object)
            builder_.end_object();
        else
            builder_.end_array();
        if (--depth_ > 0)
            return false;
        target_ = Coding<T>::decode(builder_.take());
        return true;
    }

private:
    T& target_;
    BudgetedTreeBuilder& builder_;
    std::size_t depth_ = 0;
};

// How each field of a record is read, found by key: built once per record type.
template <class T> class FieldTable {
public:
    struct Field {
        std::string_view key;
        void (*scalar)(void* field, Json&& value);
        void (*string)(void* field, std::string& text, EventReader& reader);
        EventFrame* (*open)(void* field, ContainerKind kind, EventReader& reader);
    };

    static const FieldTable& get() {
        static const FieldTable table;
        return table;
    }
    std::size_t size() const { return fields_.size(); }
    const Field& operator[](std::size_t index) const { return fields_[index]; }
    // The field of `key`, looking from `expected` on first: records write their fields in order,
    // leaving out those without a value.
    std::optional<std::size_t> find(std::string_view key, std::size_t expected) const {
        for (std::size_t index = expected; index < fields_.size(); ++index)
            if (fields_[index].key.size() == key.size() && fields_[index].key == key)
                return index;
        if (!(sketch_ & keySketchBit(key)))
            return std::nullopt;
        auto found = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                                      [](const auto& entry, std::string_view k) { return entry.first < k; });
        if (found == byKey_.end() || found->first != key)
            return std::nullopt;
        return found->second;
    }

private:
    FieldTable() {
        T probe{};
        Collector collector{fields_};
        T::describe(probe, collector);
        for (std::size_t index = 0; index < fields_.size(); ++index) {
            byKey_.emplace_back(fields_[index].key, index);
            sketch_ |= keySketchBit(fields_[index].key);
        }
        std::sort(byKey_.begin(), byKey_.end());
    }
    struct Collector {
        std::vector<Field>& fields;
        template <class F> void operator()(std::string_view key, F&) {
            fields.push_back(Field{key,
                                   [](void* field, Json&& value) {
                                       decodeScalarInto(*static_cast<F*>(field), std::move(value));
                                   },
                                   [](void* field, std::string& text, EventReader& reader) {
                                       decodeStringInto(*static_cast<F*>(field), text, reader);
                                   },
                                   [](void* field, ContainerKind kind, EventReader& reader) {
                                       // A field given twice takes its last value alone, as one read afresh.
                                       F& target = *static_cast<F*>(field);
                                       if constexpr (!IsOptional<F>::value)
                                           target = F{};
                                       return openFrameFor(target, kind, reader);
                                   }});
        }
        template <class F, class D> void operator()(std::string_view key, F& field, const D&) {
            (*this)(key, field);
        }
    };
    std::vector<Field> fields_;
    std::vector<std::pair<std::string_view, std::size_t>> byKey_;
    std::uint64_t sketch_ = 0;
};

template <class T> class RecordFrame final : public EventFrame {
public:
    RecordFrame(EventReader& reader, T& record)
        : EventFrame(reader), record_(record), first_(reader.fieldSlots.size()) {
        // A record of many unset fields can weigh far more than the few bytes that name it.
        reader.chargeRecords(sizeof(T));
        reader.fieldSlots.resize(first_ + table().size());
        reader.fieldsGiven.resize(first_ + table().size(), 0);
        SlotCollector collector{reader.fieldSlots.data() + first_};
        T::describe(record_, collector);
    }
    void key(std::string& key) override {
        field_ = table().find(key, next_);
        if (!field_) {
            reader_.skipNextValue();
            return;
        }
        next_ = *field_ + 1;
    }
    void scalar(Json&& value) override {
        // A null reads as no value at all.
        if (value.is_null()) {
            given(false);
            return;
        }
        table()[*field_].scalar(slot(), std::move(value));
        given(true);
    }
    void string(std::string& text) override {
        table()[*field_].string(slot(), text, reader_);
        given(true);
    }
    EventFrame* open(ContainerKind kind) override {
        given(true);
        return table()[*field_].open(slot(), kind, reader_);
    }
    bool close(ContainerKind) override {
        Unset unset{reader_.fieldsGiven.data() + first_};
        T::describe(record_, unset);
        reader_.fieldSlots.resize(first_);
        reader_.fieldsGiven.resize(first_);
        if constexpr (requires { record_.mend(); })
            record_.mend();
        return true;
    }

private:
    static const FieldTable<T>& table() { return FieldTable<T>::get(); }
    void* slot() const { return reader_.fieldSlots[first_ + *field_]; }
    void given(bool value) { reader_.fieldsGiven[first_ + *field_] = value; }

    struct SlotCollector {
        void** next;
        template <class F> void operator()(std::string_view, F& field) { *next++ = &field; }
        template <class F, class D> void operator()(std::string_view, F& field, const D&) {
            *next++ = &field;
        }
    };
    // Gives each field that got no value what the tree decoder gives it.
    struct Unset {
        const unsigned char* given;
        template <class F> void operator()(std::string_view key, F& field) {
            if (*given++)
                return;
            if constexpr (IsOptional<F>::value)
                field = std::nullopt;
            else
                throw CodingError("No value for the key \"" + std::string(key) + "\".");
        }
        template <class F, class D> void operator()(std::string_view, F& field, const D& defaultValue) {
            if (!*given++)
                field = F(defaultValue);
        }
    };

    T& record_;
    const std::size_t first_;
    std::optional<std::size_t> field_;
    std::size_t next_ = 0;
};

template <class List> class ListFrame final : public EventFrame {
    using Element = typename List::value_type;
    // Growing a list copies its elements when their move may throw (records holding deques do):
    // those wait where they are made and move into the list, sized, at its end.
    static constexpr bool kWaits = !std::is_nothrow_move_constructible_v<Element>;

public:
    ListFrame(EventReader& reader, List& list) : EventFrame(reader), list_(list) {}
    void scalar(Json&& value) override { add(Coding<Element>::decode(value)); }
    void string(std::string& text) override {
        Element element;
        decodeStringInto(element, text, reader_);
        add(std::move(element));
    }
    EventFrame* open(ContainerKind kind) override {
        if constexpr (kWaits)
            return openFrameFor(waiting_.emplace_back(), kind, reader_);
        else
            return openFrameFor(list_.emplace_back(), kind, reader_);
    }
    bool close(ContainerKind) override {
        if constexpr (kWaits) {
            list_.reserve(waiting_.size());
            for (Element& element : waiting_)
                list_.push_back(std::move(element));
        }
        return true;
    }

private:
    void add(Element&& element) {
        if constexpr (kWaits)
            waiting_.push_back(std::move(element));
        else
            list_.push_back(std::move(element));
    }
    List& list_;
    std::conditional_t<kWaits, std::deque<Element>, std::tuple<>> waiting_;
};

// A repeated element reads as the one element, where it first appears.
template <class Set> class SetFrame final : public EventFrame {
    using Element = typename Set::value_type;

public:
    SetFrame(EventReader& reader, Set& set) : EventFrame(reader), set_(set) {}
    void scalar(Json&& value) override { set_.insert(Coding<Element>::decode(value)); }
    void string(std::string& text) override {
        Element element;
        decodeStringInto(element, text, reader_);
        set_.insert(std::move(element));
    }
    EventFrame* open(ContainerKind kind) override {
        element_ = Element{};
        return openFrameFor(element_, kind, reader_);
    }
    void childEnded() override { set_.insert(std::move(element_)); }
    bool close(ContainerKind) override { return true; }

private:
    Set& set_;
    Element element_{};
};

// A repeated key keeps its first place and takes its last value.
template <class Map> class MapFrame final : public EventFrame {
    using Value = typename Map::mapped_type;

public:
    MapFrame(EventReader& reader, Map& map) : EventFrame(reader), map_(map) {}
    void key(std::string& key) override { key_ = std::move(key); }
    void scalar(Json&& value) override { put(Coding<Value>::decode(value)); }
    void string(std::string& text) override {
        Value value;
        decodeStringInto(value, text, reader_);
        put(std::move(value));
    }
    EventFrame* open(ContainerKind kind) override {
        auto [entry, added] = map_.try_emplace(std::move(key_));
        Value& value = valueOf(entry);
        if (!added)
            value = Value{};
        return openFrameFor(value, kind, reader_);
    }
    bool close(ContainerKind) override { return true; }

private:
    template <class Entry> static Value& valueOf(Entry& entry) {
        if constexpr (requires { entry.value(); })
            return entry.value();
        else
            return entry->second;
    }
    void put(Value&& value) {
        auto [entry, added] = map_.try_emplace(std::move(key_), std::move(value));
        if (!added)
            valueOf(entry) = std::move(value);
    }
    Map& map_;
    std::string key_;
};

// The text's one value.
template <class T> class RootFrame final : public EventFrame {
public:
    RootFrame(EventReader& reader, T& target) : EventFrame(reader), target_(target) {}
    void scalar(Json&& value) override { decodeScalarInto(target_, std::move(value)); }
    void string(std::string& text) override { decodeStringInto(target_, text, reader_); }
    EventFrame* open(ContainerKind kind) override { return openFrameFor(target_, kind, reader_); }
    bool close(ContainerKind) override { return true; }

private:
    T& target_;
};

// Where a container opens to fill `target`, which holds nothing read yet.
template <class T> EventFrame* openFrameFor(T& target, ContainerKind kind, EventReader& reader) {
    const bool object = kind == ContainerKind::object;
    if constexpr (ReadsAs<T, OptionalForm>) {
        return openFrameFor(target.emplace(), kind, reader);
    } else if constexpr (ReadsAs<T, RecordForm> && DescribedRecord<T> && !CodedEnum<T>) {
        if (object)
            return Coding<T>::openFrame(target, kind, reader);
    } else if constexpr (ReadsAs<T, ListForm>) {
        if (!object) {
            return reader.make<ListFrame<T>>(target);
        }
    } else if constexpr (ReadsAs<T, SetForm>) {
        if (!object) {
            return reader.make<SetFrame<T>>(target);
        }
    } else if constexpr (ReadsAs<T, MapForm>) {
        if (object) {
            return reader.make<MapFrame<T>>(target);
        }
    }
    return reader.make<TreeFrame<T>>(target, kind);
}

// A record's frame is made where its coders are compiled, with every field's coder in sight.
template <class T> EventFrame* Coding<T>::openFrame(T& target, ContainerKind kind, EventReader& reader) {
    if constexpr (DescribedRecord<T> && !CodedEnum<T>) {
        if (kind == ContainerKind::object)
            return reader.make<RecordFrame<T>>(target);
    }
    return reader.make<TreeFrame<T>>(target, kind);
}

// ---- entry point ----------------------------------------------------------------------------

// T read from JSON text as it is parsed; throws CodingError where the events do not make one (the
// tree decoder may yet: see decodeJSONRecords). With `structureCharged`, what was charged beyond
// the records themselves (the tree's share).
template <class T>
T readJSONRecords(std::string_view text, const TopLevelKeyFilter& keep = {},
                  std::size_t* structureCharged = nullptr) {
    T value{};
    EventReader reader(keep);
    RootFrame<T> root(reader, value);
    reader.read(text, root);
    if (structureCharged)
        *structureCharged = reader.charged();
    return value;
}

// What fromTree<T>(parseJsonText(text, keep)) gives, without building the tree where it can.
template <class T>
T decodeJSONRecords(std::string_view text, const TopLevelKeyFilter& keep = {},
                    std::size_t* structureCharged = nullptr) {
    // The records of a reading that failed are gone: what it was charged is structure too.
    const std::size_t before = decodingBudgetSpent();
    try {
        return readJSONRecords<T>(text, keep, structureCharged);
    } catch (const CodingError& error) {
        if (refusesEveryReading(error))
            throw;
    }
    Json tree = parseJsonText(text, keep);
    if (structureCharged)
        *structureCharged = decodingBudgetSpent() - before;
    return fromTree<T>(tree);
}

template <class T> T decodeJSON(std::string_view text) {
    return decodeJSONRecords<T>(text);
}

} // namespace tandrel
