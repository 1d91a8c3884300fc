#pragma once
// The record of a cue (a named jump target of the show), and the identifier of one entry of a
// composition's item list (a slide or a cue mark).
#include "model/foundation/coding/CodingDeclarations.h"

#include <functional>
#include <optional>
#include <string>

namespace tandrel {

struct CueData {
    std::string identifier;
    std::string name;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("identifier", self.identifier);
        v("name", self.name);
    }
    friend bool operator==(const CueData&, const CueData&) = default;
};

// An element with `slide` present stands for that slide, whatever its `cue`; one with only
// `cue` present stands for the cue mark of that cue; one with neither names nothing.
struct ItemID {
    std::optional<std::string> slide;
    std::optional<std::string> cue;

    // The text the composition keys this item by; none for an element that names nothing.
    const std::optional<std::string>& key() const { return slide ? slide : cue; }
    bool isSlide() const { return slide.has_value(); }
    bool isCueMark() const { return !slide && cue; }

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("slide", self.slide);
        v("cue", self.cue);
    }
    friend bool operator==(const ItemID&, const ItemID&) = default;
};

// Coded once, in CueData.cpp.
extern template struct Coding<CueData>;
extern template struct Coding<ItemID>;

} // namespace tandrel

template <> struct std::hash<tandrel::ItemID> {
    std::size_t operator()(const tandrel::ItemID& id) const {
        auto part = [](const std::optional<std::string>& text) {
            return text ? std::hash<std::string>{}(*text) : std::size_t(0x9e3779b97f4a7c15u);
        };
        return part(id.slide) * 31 ^ part(id.cue);
    }
};
