/*
 * Keeps undo and redo steps as two stacks of action groups. Registrations go into one open group:
 * a turn's group is opened on demand and closed by a task posted to the main queue, and an
 * explicit group closes at its outermost end. perform pops a step and runs its handlers in undoing
 * or redoing mode, so what they register lands on the opposite stack through finishOpenGroup.
 * level_, eventGroupOpen_ and mode_ together decide whether undo or redo may run.
 */
#include "model/foundation/UndoManager.h"

#include "model/foundation/MainQueue.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/Precondition.h"

#include <algorithm>

namespace tandrel {

void UndoManager::registerUndo(ObjectIdentity target, Handler handler) {
    if (!isUndoRegistrationEnabled())
        return;
    // With no group open, the turn's group is opened; with grouping by event switched off, a
    // registration outside beginUndoGrouping breaks the precondition instead.
    if (level_ == 0) {
        TANDREL_PRECONDITION(groupsByEvent_, "undo registered outside an undo group");
        openEventGroup();
    }
    // A fresh edit makes the redo history unreachable; registrations made while undoing or redoing
    // are building the opposite step and must leave it alone.
    if (mode_ == Mode::normal)
        redoSteps_.clear();
    ++changes_;
    open_.actions.push_back({target, std::move(handler)});
}

void UndoManager::setActionName(std::string name) {
    if (mode_ != Mode::normal)
        return;
    // Opening the turn's group lets the name come before the first registration; without grouping
    // by event and with nothing open, the name is dropped.
    if (level_ == 0) {
        if (!groupsByEvent_)
            return;
        openEventGroup();
    }
    open_.actionName = std::move(name);
}

std::string UndoManager::undoActionName() const {
    // A turn's group with actions is what undo would run first, since perform closes it before
    // popping.
    if (onlyEventGroupOpen() && !open_.actions.empty())
        return open_.actionName;
    return undoSteps_.empty() ? std::string() : undoSteps_.back().actionName;
}

std::string UndoManager::redoActionName() const {
    return redoSteps_.empty() ? std::string() : redoSteps_.back().actionName;
}

void UndoManager::beginUndoGrouping() {
    // At level 0 the turn's group takes level 1, so the explicit group becomes level 2 and ending
    // it falls back into the turn's group. During undo or redo, perform already set level 1, so
    // only the level rises.
    if (level_ == 0 && groupsByEvent_ && mode_ == Mode::normal)
        openEventGroup();
    else if (level_ == 0 && mode_ == Mode::normal)
        beginStep();
    ++level_;
}

void UndoManager::endUndoGrouping() {
    TANDREL_PRECONDITION(level_ > 0, "endUndoGrouping without an open undo group");
    if (--level_ == 0)
        finishOpenGroup();
}

bool UndoManager::canUndo() const {
    return readyToRun() && (!undoSteps_.empty() || (onlyEventGroupOpen() && !open_.actions.empty()));
}

bool UndoManager::canRedo() const {
    return readyToRun() && !redoSteps_.empty();
}

void UndoManager::undo() {
    perform(undoSteps_, Mode::undoing);
}

void UndoManager::redo() {
    perform(redoSteps_, Mode::redoing);
}

void UndoManager::enableUndoRegistration() {
    TANDREL_PRECONDITION(disabled_ > 0, "enableUndoRegistration without a matching disable");
    --disabled_;
}

void UndoManager::removeAllActions() {
    undoSteps_.clear();
    redoSteps_.clear();
    open_.actions.clear();
    announceChange();
}

void UndoManager::removeAllActions(ObjectIdentity target) {
    auto ofTarget = [target](const Action& action) { return action.target == target; };
    auto emptied = [](const Group& group) { return group.actions.empty(); };
    // Groups emptied by the removal leave their stack; the open group stays open even when
    // emptied.
    for (auto* steps : {&undoSteps_, &redoSteps_}) {
        for (Group& group : *steps)
            std::erase_if(group.actions, ofTarget);
        std::erase_if(*steps, emptied);
    }
    std::erase_if(open_.actions, ofTarget);
    announceChange();
}

void UndoManager::openEventGroup() {
    level_ = 1;
    eventGroupOpen_ = true;
    beginStep();
    closeEventGroupAtEndOfTurn();
}

void UndoManager::beginStep() {
    open_ = Group{};
    // The before snapshot is taken as the step opens; perform fills open_ itself and never comes
    // here.
    if (takeSnapshot_)
        open_.before = takeSnapshot_();
}

void UndoManager::closeEventGroupAtEndOfTurn() {
    // Only one close task is queued at a time; the task clears the flag when it runs.
    if (closePosted_)
        return;
    // The task holds a weak pointer so a queued close never keeps the manager alive.
    std::weak_ptr<UndoManager> weak = weak_from_this();
    TANDREL_PRECONDITION(!weak.expired(), "an UndoManager must be owned by a std::shared_ptr");
    closePosted_ = true;
    mainQueue().post([weak] {
        auto manager = weak.lock();
        if (!manager)
            return;
        manager->closePosted_ = false;
        if (!manager->eventGroupOpen_)
            return;
        // At level 1 the turn's group closes; a deeper level means an explicit group outlived the
        // turn, so the task reposts until that group has ended.
        if (manager->level_ == 1)
            manager->endUndoGrouping();
        else // an explicit group is still open: close the turn's group once it ends
            manager->closeEventGroupAtEndOfTurn();
    });
}

bool UndoManager::onlyEventGroupOpen() const {
    return mode_ == Mode::normal && level_ == 1 && eventGroupOpen_;
}

bool UndoManager::readyToRun() const {
    return mode_ == Mode::normal && (level_ == 0 || onlyEventGroupOpen());
}

void UndoManager::finishOpenGroup() {
    Group group = std::move(open_);
    open_ = Group{};
    eventGroupOpen_ = false;
    // An empty group is dropped without an announcement.
    if (group.actions.empty())
        return;
    // While undoing or redoing, open_ already carries the popped step's snapshots, copied in
    // perform.
    if (mode_ == Mode::normal && takeSnapshot_)
        group.after = takeSnapshot_();
    (mode_ == Mode::undoing ? redoSteps_ : undoSteps_).push_back(std::move(group));
    // Undo and redo announce once themselves after the whole step has run.
    if (mode_ == Mode::normal)
        announceChange();
}

void UndoManager::perform(std::vector<Group>& steps, Mode mode) {
    TANDREL_PRECONDITION(mode_ == Mode::normal, "undo or redo while undoing or redoing");
    // Closing the turn's group first makes its actions the top undo step.
    if (onlyEventGroupOpen())
        endUndoGrouping();
    TANDREL_PRECONDITION(level_ == 0, "undo or redo inside an open undo group");
    if (steps.empty())
        return;
    // The actions may release the last owner of the manager (closing a document, say).
    auto keepAlive = weak_from_this().lock();
    Group step = std::move(steps.back());
    steps.pop_back();
    ++changes_;

    mode_ = mode;
    level_ = 1;
    // The opposite step keeps the popped step's name and snapshots: undoing "Move" yields a redo
    // step named "Move" with the same before and after.
    open_ = Group{step.actionName, {}, step.before, step.after};
    // Handlers run newest first, the reverse of registration.
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action)
        action->handler(*this);
    // Undoing puts back the before snapshot wherever it differs from after; redoing puts back
    // after wherever it differs from before.
    if (step.before && step.after)
        mode == Mode::undoing ? step.before->restore(*step.after) : step.after->restore(*step.before);
    // Ending the group while mode_ still says undoing sends its registrations to the redo stack;
    // mode_ returns to normal only afterwards.
    endUndoGrouping();
    mode_ = Mode::normal;
    announceChange();
}

void UndoManager::announceChange() {
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

} // namespace tandrel
