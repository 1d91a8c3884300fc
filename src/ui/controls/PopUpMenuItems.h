#pragma once
// What an inspector pop-up lists, without widgets: tagged items with a title and a picture, and
// separators. An inheritable setting's first item stands for "inherit" and names the value that
// would be inherited.
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct PopUpMenuItem {
    int tag = 0;
    std::string title;
    std::string symbol; // a picture name; empty for none
    bool separator = false;

    static PopUpMenuItem separatorItem() { return {.separator = true}; }
    friend bool operator==(const PopUpMenuItem&, const PopUpMenuItem&) = default;
};

using PopUpMenu = std::vector<PopUpMenuItem>;

// The tag of the items that stand for "inherit".
inline constexpr int inheritTag = -1;

enum class FallbackKind {
    defaultValue, // a group's setting, or one without parent
    inherited,
};

// The inherit item: "Default (…)" or "Inherited (…)" around the title of the item tagged
// `effectiveTag` ("?" when none is), with that item's picture.
PopUpMenuItem fallbackItem(const PopUpMenu& menu, int effectiveTag, FallbackKind kind);

// The item tagged `tag` (separators never are); none when no item is.
const PopUpMenuItem* itemWithTag(const PopUpMenu& menu, int tag);

} // namespace tandrel
