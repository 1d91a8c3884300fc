#pragma once
// What the item inspector shows of the selected slide or cue mark, and its rename. A cue mark's
// quick key is the digit that jumps to its cue: 1 to 9 for the first nine cues of the show, 0 for
// the tenth, none after. Main thread only.
#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class Cue;
class Item;

struct ItemInspectorState {
    enum class Icon { none, slide, cueMark, other };

    Icon icon = Icon::none;
    bool showsItem = false; // else the no-selection view
    bool nameEnabled = false;
    std::string name = "--";
    std::string details; // the identifier
    std::string quickKey;
    // None: a kind of item that leaves the header and row as they are.
    std::optional<std::string> header = "INFO";
    std::optional<bool> quickKeyRowShown = false;

    friend bool operator==(const ItemInspectorState&, const ItemInspectorState&) = default;
};

ItemInspectorState itemInspectorState(const Item* item, const Cue* cue);

// The name field's action: a new, non-empty name renames the item (which registers its undo); the
// same name or an empty field changes nothing. Returns what the field shows afterwards.
std::string takeItemName(Item* item, const std::string& text);

} // namespace tandrel
