#pragma once
// The frames that read records from the parser's events (EventDecoding.h), one for each shape a
// coder reads: a record's fields, a list, a set, a keyed map, and a tree for a coder with a form of
// its own.
#include "model/foundation/coding/Coders.h"
#include "model/foundation/coding/EventReader.h"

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

// A value whose coder reads a form of its own: built as a tree (charged by the reader, not again
// here) and decoded by its coder.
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

    // Never destroyed: the gateway's decoding threads read it until the process is gone, also
    // while exit() runs the destructors of statics.
    static const FieldTable& get() {
        static const FieldTable& table = *new FieldTable;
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

// A container where a coder of a shared shape reads a scalar or the other kind of container.
// Whatever it holds, the tree decoder refuses it as well and gives the reason, so it is not built
// here first.
[[noreturn]] inline void refuseOtherContainer(ContainerKind kind) {
    throw CodingError(kind == ContainerKind::object ? "A dictionary where no dictionary is read."
                                                    : "A list where no list is read.");
}

// Where a container opens to fill `target`, which holds nothing read yet.
template <class T> EventFrame* openFrameFor(T& target, ContainerKind kind, EventReader& reader) {
    const bool object = kind == ContainerKind::object;
    if constexpr (ReadsAs<T, OptionalForm>) {
        return openFrameFor(target.emplace(), kind, reader);
    } else if constexpr (ReadsAs<T, RecordForm>) {
        return Coding<T>::openFrame(target, kind, reader);
    } else if constexpr (ReadsAs<T, ScalarForm>) {
        refuseOtherContainer(kind);
    } else if constexpr (ReadsAs<T, ListForm>) {
        if (object)
            refuseOtherContainer(kind);
        return reader.make<ListFrame<T>>(target);
    } else if constexpr (ReadsAs<T, SetForm>) {
        if (object)
            refuseOtherContainer(kind);
        return reader.make<SetFrame<T>>(target);
    } else if constexpr (ReadsAs<T, MapForm>) {
        if (!object)
            refuseOtherContainer(kind);
        return reader.make<MapFrame<T>>(target);
    } else {
        return reader.make<TreeFrame<T>>(target, kind);
    }
}

// A record's frame is made where its coders are compiled, with every field's coder in sight. An
// enumeration, read through the same coder, is never a container.
template <class T> EventFrame* Coding<T>::openFrame(T& target, ContainerKind kind, EventReader& reader) {
    if constexpr (DescribedRecord<T> && !CodedEnum<T>) {
        if (kind == ContainerKind::object)
            return reader.make<RecordFrame<T>>(target);
    }
    refuseOtherContainer(kind);
}

} // namespace tandrel
