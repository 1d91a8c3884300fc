/*
 * Reads the mark's name from its state record; renaming writes that record, then renames the
 * matching cue in the scene its composition reaches, if any.
 */
#include "model/CueMark.h"

#include "model/Composition.h"

namespace tandrel {

CueMark::CueMark(std::string identifier, std::weak_ptr<Composition> composition, const CueMarkState& state,
                 Writer writer)
    : StateObject(std::move(writer)), Item(std::move(identifier)), composition_(std::move(composition)) {
    readState(state);
}

std::string CueMark::name() const {
    return state().name.value_or("");
}

void CueMark::takeCueName(const std::string& name) {
    modifyNew([&](CueMarkState& change) { change.name = name; });
}

void CueMark::setName(const std::string& name) {
    takeCueName(name);
    auto owner = composition();
    // Without a live composition or an enclosing scene, only the mark's record changes and no undo
    // is registered.
    auto scene = owner ? owner->enclosingScene() : nullptr;
    if (scene)
        scene->renameCue(identifier(), name, scene->documentUndoManager().get());
}

} // namespace tandrel
