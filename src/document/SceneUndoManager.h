#pragma once
// The document's undo manager: an undo or redo runs inside one coalescing level, so the interface
// updates it schedules run once, after it.
#include "model/foundation/UndoManager.h"

namespace tandrel {

class SceneUndoManager final : public UndoManager {
public:
    void undo() override;
    void redo() override;
};

} // namespace tandrel
