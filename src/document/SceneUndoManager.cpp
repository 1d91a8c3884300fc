/*
 * Wraps UndoManager's undo and redo in a CoalescingLevel, whose constructor and destructor pair
 * beginCoalescing with endCoalescing even when the undo throws.
 */
#include "document/SceneUndoManager.h"

#include "model/foundation/CoalescingTask.h"

namespace tandrel {

namespace {

// It is not copyable, so each begin is matched by exactly one end.
struct CoalescingLevel {
    CoalescingLevel() { beginCoalescing(); }
    ~CoalescingLevel() { endCoalescing(); }
    CoalescingLevel(const CoalescingLevel&) = delete;
    CoalescingLevel& operator=(const CoalescingLevel&) = delete;
};

} // namespace

void SceneUndoManager::undo() {
    CoalescingLevel level;
    UndoManager::undo();
}

void SceneUndoManager::redo() {
    CoalescingLevel level;
    UndoManager::redo();
}

} // namespace tandrel
