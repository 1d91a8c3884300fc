// The undo manager as the model uses it: inverses registered while undoing become the redo, one
// step per main-queue turn or explicit group, action names, removal by target, and what a step
// puts back besides its actions.

#include "model/foundation/ScopedObserver.h"
#include "model/foundation/UndoManager.h"
#include "support/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// A model value whose setter registers its own inverse, as the model's edits do.
struct Setting {
    int value = 0;
    void set(int newValue, UndoManager* undoManager) {
        if (undoManager) {
            int old = value;
            undoManager->registerUndo(this, [this, old](UndoManager& manager) { set(old, &manager); });
        }
        value = newValue;
    }
};

class UndoManagerTest : public ::testing::Test {
protected:
    FakeMainThread main;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    Setting a, b;

    void endTurn() { main.queue.runOneTurn(); }
};

TEST_F(UndoManagerTest, InverseRegisteredWhileUndoingIsTheRedo) {
    a.set(1, undo.get());
    endTurn();
    a.set(2, undo.get());
    endTurn();

    undo->undo();
    EXPECT_EQ(a.value, 1);
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(a.value, 2);
    undo->undo();
    undo->undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    undo->redo();
    EXPECT_EQ(a.value, 2);
    EXPECT_FALSE(undo->canRedo());
    // Redoing registered the undo again.
    undo->undo();
    EXPECT_EQ(a.value, 1);
}

TEST_F(UndoManagerTest, HandlersSeeWhetherTheyUndoOrRedo) {
    std::vector<std::pair<bool, bool>> seen;
    std::function<void(UndoManager&)> action = [&](UndoManager& manager) {
        seen.emplace_back(manager.isUndoing(), manager.isRedoing());
        manager.registerUndo(&a, action);
    };
    undo->registerUndo(&a, action);
    EXPECT_FALSE(undo->isUndoing());
    undo->undo();
    undo->redo();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_FALSE(undo->isUndoing() || undo->isRedoing());
}

TEST_F(UndoManagerTest, OneStepPerMainQueueTurn) {
    a.set(1, undo.get());
    b.set(1, undo.get());
    a.set(2, undo.get());
    EXPECT_EQ(undo->groupingLevel(), 1);
    endTurn();
    EXPECT_EQ(undo->groupingLevel(), 0);
    b.set(5, undo.get());

    // Undo closes the turn's open group first.
    undo->undo();
    EXPECT_EQ(b.value, 1);
    EXPECT_EQ(a.value, 2);
    undo->undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(UndoManagerTest, ExplicitGroupsWithoutEventGrouping) {
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    a.set(1, undo.get());
    undo->beginUndoGrouping();
    b.set(1, undo.get());
    undo->endUndoGrouping();
    undo->endUndoGrouping();
    undo->beginUndoGrouping();
    a.set(2, undo.get());
    undo->endUndoGrouping();
    EXPECT_EQ(main.queue.pendingTaskCount(), 0u);

    undo->undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 1);
    undo->undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

// Something no action restores (a value the edits and the user change, as the screens' place) is
// taken as a step opens and closes: undoing the step puts back the first after its actions ran,
// redoing it the second, whatever it became in between; a step that left it as it was puts nothing
// back.
class PlaceSnapshot : public UndoManager::Snapshot {
public:
    PlaceSnapshot(int& place, std::vector<int>& putBack) : place_(place), taken_(place), putBack_(putBack) {}
    void restore(const UndoManager::Snapshot& otherEnd) const override {
        if (static_cast<const PlaceSnapshot&>(otherEnd).taken_ == taken_)
            return;
        putBack_.push_back(taken_);
        place_ = taken_;
    }

private:
    int& place_;
    int taken_;
    std::vector<int>& putBack_;
};

TEST_F(UndoManagerTest, AStepPutsBackWhatItsSnapshotsTook) {
    int place = 10;
    std::vector<int> putBack;
    undo->setStepSnapshot([&] { return std::make_shared<PlaceSnapshot>(place, putBack); });
    for (bool byEvent : {true, false}) {
        SCOPED_TRACE(byEvent ? "the turn's step" : "an explicit step");
        undo->setGroupsByEvent(byEvent);
        putBack.clear();
        place = 10;
        undo->beginUndoGrouping();
        a.set(1, undo.get());
        place = 20; // moved by the edit
        undo->endUndoGrouping();
        endTurn();
        place = 30; // and by the user afterwards
        undo->undo();
        EXPECT_EQ(place, 10);
        place = 40;
        undo->redo();
        EXPECT_EQ(place, 20);
        EXPECT_EQ(a.value, 1);
        undo->undo();
        EXPECT_EQ(putBack, (std::vector<int>{10, 20, 10}));
        EXPECT_EQ(a.value, 0);

        // An edit that moved nothing: its undo and redo leave the place the user chose since.
        putBack.clear();
        undo->beginUndoGrouping();
        b.set(1, undo.get());
        undo->endUndoGrouping();
        endTurn();
        place = 50;
        undo->undo();
        undo->redo();
        EXPECT_EQ(place, 50);
        EXPECT_TRUE(putBack.empty());
        undo->undo();
    }
}

TEST_F(UndoManagerTest, ExplicitGroupsFallInsideTheTurnsGroup) {
    undo->beginUndoGrouping();
    a.set(1, undo.get());
    undo->endUndoGrouping();
    b.set(1, undo.get());
    endTurn();
    undo->undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

TEST_F(UndoManagerTest, ActionNamesFollowTheStep) {
    undo->setActionName("Change Opacity");
    a.set(1, undo.get());
    EXPECT_EQ(undo->undoActionName(), "Change Opacity");
    endTurn();
    a.set(2, undo.get());
    endTurn();
    EXPECT_EQ(undo->undoActionName(), "");

    undo->undo();
    EXPECT_EQ(undo->undoActionName(), "Change Opacity");
    EXPECT_EQ(undo->redoActionName(), "");
    undo->undo();
    EXPECT_EQ(undo->redoActionName(), "Change Opacity");
    undo->redo();
    EXPECT_EQ(undo->undoActionName(), "Change Opacity");
}

TEST_F(UndoManagerTest, NewEditsClearTheRedoSteps) {
    a.set(1, undo.get());
    undo->undo();
    EXPECT_TRUE(undo->canRedo());
    b.set(3, undo.get());
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(UndoManagerTest, RemovingATargetsActions) {
    a.set(1, undo.get());
    b.set(1, undo.get());
    endTurn();
    a.set(2, undo.get());
    endTurn();
    undo->undo(); // a: 1, with a redo step of a

    undo->removeAllActions(&a);
    EXPECT_FALSE(undo->canRedo());
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(UndoManagerTest, DisabledRegistrationIsDroppedUntilEveryDisableIsMatched) {
    undo->disableUndoRegistration();
    undo->disableUndoRegistration();
    a.set(1, undo.get());
    undo->enableUndoRegistration();
    a.set(2, undo.get());
    EXPECT_FALSE(undo->canUndo());
    undo->enableUndoRegistration();
    a.set(3, undo.get());
    undo->undo();
    EXPECT_EQ(a.value, 2);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(UndoManagerTest, AnnouncesClosedStepsAndTheTurnDoesNotKeepTheManager) {
    int changes = 0;
    ScopedObserver observer(std::string(UndoManager::didChangeNotification), undo.get(),
                            [&](const Notification&) { ++changes; });
    a.set(1, undo.get());
    EXPECT_EQ(changes, 0);
    endTurn();
    EXPECT_EQ(changes, 1);

    std::weak_ptr<UndoManager> weak = undo;
    a.set(2, undo.get());
    undo.reset();
    EXPECT_TRUE(weak.expired());
    endTurn();
}

TEST(UndoManagerDeathTest, UnbalancedGroupEndIsAProgrammingError) {
    auto undo = std::make_shared<UndoManager>();
    EXPECT_DEATH(undo->endUndoGrouping(), "without an open undo group");
}

} // namespace
} // namespace tandrel
