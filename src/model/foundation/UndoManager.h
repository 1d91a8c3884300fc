#pragma once

// Undo by closures. An edit registers its inverse with a target (the object whose actions can later
// be removed together); the registrations of one main-queue turn form one undo step, which the
// user interface may name. Undoing a step runs its actions newest first; what they register while
// undoing becomes the redo step, and what redoing registers becomes the undo step again.
//
// Make managers with std::make_shared: the manager closes a turn's group from a task it posts to
// the main queue, which must not keep it alive. Handlers are given the manager that runs them, so
// an action need not hold its manager at all. Main thread only.
//
// A step may also carry a snapshot of something no action restores (where the screens are, say):
// taken when the step opens and when it closes; undoing the step puts the first back after its
// actions have run, redoing it the second, each only where the two differ: undoing an edit that
// moved nothing leaves alone what the user moved since.

#include "model/foundation/ObjectIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class UndoManager : public std::enable_shared_from_this<UndoManager> {
public:
    using Handler = std::function<void(UndoManager&)>;
    // What a step's snapshot took, able to put it back.
    class Snapshot {
    public:
        virtual ~Snapshot() = default;
        // Puts back what this took wherever it differs from what `otherEnd`, the step's other
        // snapshot, took.
        virtual void restore(const Snapshot& otherEnd) const = 0;
    };
    using TakeSnapshot = std::function<std::shared_ptr<const Snapshot>()>;

    // Posted on the default centre, with the manager as sender, whenever what undo or redo would do
    // (or their names) may have changed.
    static constexpr std::string_view didChangeNotification = "undoManagerDidChange";

    UndoManager() = default;
    virtual ~UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Adds `handler` to the open group, opening the turn's group when none is open. Ignored while
    // registration is disabled. Outside undo and redo it clears the redo steps.
    void registerUndo(ObjectIdentity target, Handler handler);

    // Names the step being built (opening the turn's group, so it may come before the
    // registrations). Ignored while undoing or redoing: the step keeps its name.
    void setActionName(std::string name);
    // The names of the steps undo() and redo() would run; empty when unnamed or none.
    std::string undoActionName() const;
    std::string redoActionName() const;

    // Explicit groups nest; the outermost one is a single step. While grouping by event (the
    // default) explicit groups fall inside the turn's group.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return level_; }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent) { groupsByEvent_ = groupsByEvent; }

    bool canUndo() const;
    bool canRedo() const;
    // Closes the turn's group first. Calling them inside an explicit group is a programming error.
    virtual void undo();
    virtual void redo();
    bool isUndoing() const { return mode_ == Mode::undoing; }
    bool isRedoing() const { return mode_ == Mode::redoing; }
    // Counts every registration and every undo or redo run: it moves whenever something edits what
    // the manager undoes, at once, where the step's announcement waits for the end of the turn.
    std::uint64_t changeCount() const { return changes_; }

    // Every step opened from now on carries the snapshots `take` makes; none: steps carry none.
    void setStepSnapshot(TakeSnapshot take) { takeSnapshot_ = std::move(take); }

    // Calls nest: registration resumes when every disable has been matched.
    void disableUndoRegistration() { ++disabled_; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    void removeAllActions();
    // Drops the actions of `target` from every step; steps left empty go.
    void removeAllActions(ObjectIdentity target);

private:
    enum class Mode { normal, undoing, redoing };
    struct Action {
        ObjectIdentity target;
        Handler handler;
    };
    struct Group {
        std::string actionName;
        std::vector<Action> actions;
        std::shared_ptr<const Snapshot> before;
        std::shared_ptr<const Snapshot> after;
    };

    void openEventGroup();
    // A new step opens outside undo and redo.
    void beginStep();
    void closeEventGroupAtEndOfTurn();
    // True when only the turn's group is open, which undo and redo close before they run.
    bool onlyEventGroupOpen() const;
    bool readyToRun() const;
    void finishOpenGroup();
    void perform(std::vector<Group>& steps, Mode mode);
    void announceChange();

    std::vector<Group> undoSteps_;
    std::vector<Group> redoSteps_;
    Group open_;
    int level_ = 0;
    bool eventGroupOpen_ = false;
    bool closePosted_ = false;
    bool groupsByEvent_ = true;
    int disabled_ = 0;
    std::uint64_t changes_ = 0;
    Mode mode_ = Mode::normal;
    TakeSnapshot takeSnapshot_;
};

} // namespace tandrel
