#pragma once

// What a composition and its items ask of the scene whose group owns the composition: the
// document's undo manager and name, the scene's cues that cue marks stand for, and the group's
// composition as it is now. The show
// model's scene implements it; a composition that belongs to no scene has none.

#include "model/foundation/UndoManager.h"

#include <memory>
#include <optional>
#include <string>

namespace tandrel {

class Composition;

class EnclosingScene {
public:
    virtual ~EnclosingScene() = default;

    // The undo manager of the scene's document; none while the scene has no document.
    virtual std::shared_ptr<UndoManager> documentUndoManager() const = 0;
    // The display name of the scene's document; empty without one.
    virtual std::string documentDisplayName() const = 0;

    // The name of the first cue with that identifier; none when the scene has no such cue.
    virtual std::optional<std::string> cueName(const std::string& identifier) const = 0;
    // Renames the first cue with that identifier (nothing when there is none), registering the
    // restore of its old name with `undoManager` when one is given.
    virtual void renameCue(const std::string& identifier, const std::string& name,
                           UndoManager* undoManager) = 0;
    // Removes the cue once no composition of the scene lists a mark of it any more, registering
    // its re-insertion with `undoManager` when one is given.
    virtual void removeCue(const std::string& identifier, UndoManager* undoManager) = 0;

    // The composition of the scene's group with that identifier; none when no group has it. A
    // group removed and put back by undo has a new composition.
    virtual std::shared_ptr<Composition> groupComposition(const std::string& groupIdentifier) const = 0;
};

} // namespace tandrel
