#pragma once

// The suspension of state announcements around a compound edit: while a level is open, objects
// that change are queued (each once) and announce when the outermost level ends. Main thread only.

#include <string_view>

namespace tandrel {

inline constexpr std::string_view stateDidChangeNotification = "stateDidChange";

class StateChangingObject {
public:
    StateChangingObject() = default;
    StateChangingObject(const StateChangingObject&) = delete;
    StateChangingObject& operator=(const StateChangingObject&) = delete;
    // An object that goes away while queued is dropped from the queue: it has no one left to tell.
    virtual ~StateChangingObject();

    virtual void announceStateChange() = 0;
};

class StateChange {
public:
    static void beginChanges();
    // Ending a level that was never begun is a programming error.
    static void endChanges();
    static unsigned depth();

    // Announces `object` now, or queues it for the end of the outermost level.
    static void noteStateChange(StateChangingObject& object);

private:
    friend class StateChangingObject;
    static void forget(StateChangingObject& object);
};

} // namespace tandrel
