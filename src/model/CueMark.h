#pragma once

// A cue of the show placed among a composition's slides. It has no content of its own: its
// identifier is its cue's, and its only state is a name that follows its cue's name. Renaming the
// mark renames the cue; the composition refreshes its marks from the scene's cues. Main thread only.

#include "model/Item.h"
#include "model/foundation/StateObject.h"
#include "model/records/CueMarkState.h"

#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

class Composition;

class CueMark final : public StateObject<CueMarkState>, public Item {
public:
    // Made by its composition, which passes the writer into its own record; `state` is taken in as
    // a read state.
    CueMark(std::string identifier, std::weak_ptr<Composition> composition, const CueMarkState& state,
            Writer writer);

    std::shared_ptr<Composition> composition() const { return composition_.lock(); }

    // Item. Renaming renames the mark, then its cue in the enclosing scene, registering the cue
    // name's undo with the scene document's undo manager.
    std::string name() const override;
    void setName(const std::string& name) override;
    std::string_view kindDisplayName() const override { return "Cue"; }

    // The mark takes the name its cue already has: only the mark's record changes.
    void takeCueName(const std::string& name);

private:
    const std::weak_ptr<Composition> composition_;
};

} // namespace tandrel
