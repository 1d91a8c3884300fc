#pragma once

// A model object whose content is a value record. An edit writes only the changed fields into the
// pending record (`newState`) and commits: the change is merged into `state`, handed (the change,
// not the merged record) to the parent's writer, and announced with "stateDidChange". A parent's
// writer merges the change into its own pending record and commits in turn, so a change climbs
// layer -> slide -> composition and, unless suspended, announcements come outermost first.
//
// A record pushed in from outside (by the parent, or at creation) is taken with readState: merged
// and announced, but not written back. A parent that pushes records down to its children while it
// handles a child's change skips that child, which is still handling its own commit.
//
// Subclasses call readState(initial) at the end of their own constructor, so that their
// handleNewState takes part. Main thread only.

#include "model/foundation/Coalescable.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/StateChange.h"

#include <concepts>
#include <functional>
#include <optional>
#include <utility>

namespace tandrel {

// A record normalises itself with a member clean() when it has one.
template <class T>
concept Cleanable = requires(T& record) {
    record.clean();
};

// The default-constructed record is the empty one: every field absent, meaning no change.
template <class T>
concept StateRecord = std::default_initializable<T> && std::copyable<T> && Coalescable<T>;

template <StateRecord State> class StateObject : public StateChangingObject {
public:
    // Receives each processed change record, unless the object is reading.
    using Writer = std::function<void(const State& change)>;

    explicit StateObject(Writer writer = {}) : writer_(std::move(writer)) {}

    const State& state() const { return state_; }
    const State& newState() const { return new_; }
    bool isHandelingNewState() const { return isHandelingNewState_; }
    bool didHandleNewState() const { return didHandleNewState_; }
    bool isReadingState() const { return isReadingState_; }

    // Edits the pending record in place, then commits. When `edit` throws nothing is committed;
    // what it wrote stays pending until the next commit.
    template <class Edit> void modifyNew(Edit&& edit) {
        std::forward<Edit>(edit)(new_);
        commitNewState();
    }

    // Processes and announces the pending record, even an empty one.
    void commitNewState() {
        isHandelingNewState_ = true;
        handleNewState();
        isHandelingNewState_ = false;
        didHandleNewState_ = false;
        new_ = State{};
        noteStateChange();
    }

    // Takes in a record pushed from outside; nothing when there is none or while this object is
    // handling its own change.
    void readState(std::optional<State> record) {
        if (!record || isHandelingNewState_)
            return;
        isReadingState_ = true;
        new_ = std::move(*record);
        commitNewState();
        isReadingState_ = false;
    }

    void noteStateChange() { StateChange::noteStateChange(*this); }

    void announceStateChange() override {
        if constexpr (Cleanable<State>)
            state_.clean();
        NotificationCenter::defaultCenter().post(stateDidChangeNotification, this);
    }

protected:
    // Overrides call this first, then do their own work (post their notifications, push records
    // down to their children).
    virtual void handleNewState() {
        coalesce(state_, new_);
        didHandleNewState_ = true;
        if (isReadingState_ || !writer_)
            return;
        State change = new_; // the writer may reach back into this object
        writer_(change);
    }

    // For subclasses that write the pending record directly and then commit, and for the record's
    // own removals, which no merge can express.
    State& mutableNewState() { return new_; }
    State& mutableState() { return state_; }

private:
    Writer writer_;
    State state_{};
    State new_{};
    bool isHandelingNewState_ = false;
    bool didHandleNewState_ = false;
    bool isReadingState_ = false;
};

} // namespace tandrel
