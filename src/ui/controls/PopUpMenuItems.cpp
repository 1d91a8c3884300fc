/*
 * Looks items up by tag, and builds the inherit item from the item the effective value would pick.
 */
#include "ui/controls/PopUpMenuItems.h"

namespace tandrel {

const PopUpMenuItem* itemWithTag(const PopUpMenu& menu, int tag) {
    for (const PopUpMenuItem& item : menu)
        if (!item.separator && item.tag == tag)
            return &item;
    return nullptr;
}

PopUpMenuItem fallbackItem(const PopUpMenu& menu, int effectiveTag, FallbackKind kind) {
    const PopUpMenuItem* effective = itemWithTag(menu, effectiveTag);
    // E.g. an effective tag 3 titled "Fade" gives "Inherited (Fade)" with Fade's picture; a tag no
    // item has gives a "(?)" title and no picture.
    const std::string title = effective ? effective->title : "?";
    return {.tag = inheritTag,
            .title = (kind == FallbackKind::defaultValue ? "Default (" : "Inherited (") + title + ")",
            .symbol = effective ? effective->symbol : std::string()};
}

} // namespace tandrel
