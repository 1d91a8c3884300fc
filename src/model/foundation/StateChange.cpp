#include "model/foundation/StateChange.h"

#include "model/foundation/Precondition.h"

#include <limits>
#include <list>
#include <unordered_map>

namespace tandrel {

namespace {

unsigned suspensionDepth = 0;

// Queued objects in the order they first changed, so a release is reproducible.
struct PendingChanges {
    std::list<StateChangingObject*> order;
    std::unordered_map<StateChangingObject*, std::list<StateChangingObject*>::iterator> positions;
};

PendingChanges& pendingChanges() {
    // Never destroyed: state objects held by static objects may still leave the queue at exit.
    static auto* pending = new PendingChanges;
    return *pending;
}

} // namespace

StateChangingObject::~StateChangingObject() {
    StateChange::forget(*this);
}

void StateChange::beginChanges() {
    TANDREL_PRECONDITION(suspensionDepth < std::numeric_limits<unsigned>::max(),
                         "state change depth overflow");
    ++suspensionDepth;
}

void StateChange::endChanges() {
    TANDREL_PRECONDITION(suspensionDepth > 0, "StateChange::endChanges without beginChanges");
    if (--suspensionDepth > 0)
        return;
    // One at a time, so that an object destroyed by an earlier announcement is no longer queued.
    PendingChanges& pending = pendingChanges();
    while (!pending.order.empty()) {
        StateChangingObject* object = pending.order.front();
        pending.order.pop_front();
        pending.positions.erase(object);
        object->announceStateChange();
    }
}

unsigned StateChange::depth() {
    return suspensionDepth;
}

void StateChange::noteStateChange(StateChangingObject& object) {
    if (suspensionDepth == 0) {
        object.announceStateChange();
        return;
    }
    PendingChanges& pending = pendingChanges();
    if (pending.positions.contains(&object))
        return;
    pending.positions.emplace(&object, pending.order.insert(pending.order.end(), &object));
}

void StateChange::forget(StateChangingObject& object) {
    PendingChanges& pending = pendingChanges();
    auto found = pending.positions.find(&object);
    if (found == pending.positions.end())
        return;
    pending.order.erase(found->second);
    pending.positions.erase(found);
}

} // namespace tandrel
