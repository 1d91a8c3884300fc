/*
 * Turns the selected item, and a cue mark's cue, into the plain values the item inspector shows,
 * and applies the name field's text to the item. A null item gives the no-selection defaults from
 * itemInspectorState, and leaves takeItemName echoing the text.
 */
#include "ui/inspectors/ItemInspectorState.h"

#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Scene.h"
#include "model/Slide.h"

#include <algorithm>

namespace tandrel {
namespace {

// "1" to "9", then "0" for the tenth cue; empty from the eleventh or for a cue not listed.
std::string quickKeyOf(const Cue& cue) {
    auto scene = cue.scene();
    if (!scene)
        return {};
    const auto& cues = scene->cues();
    const auto found =
        std::find_if(cues.begin(), cues.end(), [&](const auto& entry) { return entry.get() == &cue; });
    const auto position = found - cues.begin();
    // Positions count from 0, so the tenth cue is position 9 and (9 + 1) % 10 gives "0", while
    // position 0 gives "1".
    if (found == cues.end() || position >= 10)
        return {};
    return std::to_string((position + 1) % 10);
}

} // namespace

ItemInspectorState itemInspectorState(const Item* item, const Cue* cue) {
    ItemInspectorState state;
    if (!item)
        return state;
    state.showsItem = true;
    state.nameEnabled = true;
    state.name = item->name();
    state.details = item->identifier();
    state.quickKey = cue ? quickKeyOf(*cue) : std::string();
    if (dynamic_cast<const Slide*>(item)) {
        state.icon = ItemInspectorState::Icon::slide;
        state.header = "SLIDE INFO";
        state.quickKeyRowShown = false;
    } else if (dynamic_cast<const CueMark*>(item)) {
        state.icon = ItemInspectorState::Icon::cueMark;
        state.header = "CUE INFO";
        state.quickKeyRowShown = true;
    } else {
        state.icon = ItemInspectorState::Icon::other;
        state.header.reset();
        state.quickKeyRowShown.reset();
    }
    return state;
}

std::string takeItemName(Item* item, const std::string& text) {
    // With no item, an empty field shows "--".
    if (!item)
        return text.empty() ? "--" : text;
    // The result is read back from the item after the set, so an empty field falls back to the
    // item's current name.
    if (!text.empty() && text != item->name())
        item->setName(text);
    return item->name();
}

} // namespace tandrel
