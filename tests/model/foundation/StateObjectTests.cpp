// State objects: the steps of a commit, how a change climbs to the parents, records pushed in
// without echoing back, and the suspension that announces each changed object once.

#include "model/foundation/ScopedObserver.h"
#include "support/StateTree.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tandrel {
namespace {

class StateObjectTest : public ::testing::Test {
protected:
    // Builds composition → slide "S" → layers "L" (alpha 0.5, name "title") and "M". The observers
    // below were set up when the fixture was constructed, before this runs, so the announcements
    // made while building are cleared here.
    void SetUp() override {
        composition = std::make_shared<TreeComposition>();
        slide = &composition->addSlide("S");
        layer = &slide->addLayer("L", LayerRecord{0.5, std::string("title")});
        other = &slide->addLayer("M");
        announcements.clear();
    }

    // Maps a sender back to a fixture member. Layer "M" and any other sender label as "other".
    std::string labelOf(ObjectIdentity object) const {
        if (object == ObjectIdentity(composition.get()))
            return "composition";
        if (object == ObjectIdentity(slide))
            return "slide";
        if (object == ObjectIdentity(layer))
            return "layer";
        return "other";
    }

    // A nullptr sender hears every sender. With no centre given, the observer uses the default
    // centre.
    ScopedObserver recordAnnouncement(std::string_view name, std::string suffix) {
        return ScopedObserver(std::string(name), nullptr, [this, suffix](const Notification& notification) {
            announcements.push_back(labelOf(notification.object) + suffix);
        });
    }

    void setAlpha(double alpha) {
        layer->modifyNew([&](LayerRecord& change) { change.alpha = alpha; });
    }

    std::shared_ptr<TreeComposition> composition;
    TreeSlide* slide = nullptr;
    TreeLayer* layer = nullptr;
    TreeLayer* other = nullptr;
    std::vector<std::string> announcements;
    // These initialisers run at construction, before SetUp, so announcements made during building
    // are heard and then cleared.
    ScopedObserver stateObserver = recordAnnouncement(stateDidChangeNotification, "");
    ScopedObserver layerDataObserver = recordAnnouncement(layerDataDidChange, " data");
};

// A layer edit reaches the slide and the composition, and stateDidChange goes out to them before
// the layer. The layer's data notification comes ahead of its own stateDidChange.
TEST_F(StateObjectTest, ChangeClimbsAndIsAnnouncedOutermostFirst) {
    setAlpha(0.8);
    EXPECT_EQ(announcements, (std::vector<std::string>{"composition", "slide", "layer data", "layer"}));

    EXPECT_EQ(layer->state(), (LayerRecord{0.8, std::string("title")}));
    // The parents were handed the change only; the record the layer was created with was read,
    // not written up.
    EXPECT_EQ(slide->state().base->at("L"), (LayerRecord{0.8, std::nullopt}));
    EXPECT_EQ(composition->state().slide->at("S").base->at("L"), (LayerRecord{0.8, std::nullopt}));
}

// The writer is handed only the fields set in the edit (alpha 0.3, no name), while the layer's own
// state merges them with "kept".
TEST_F(StateObjectTest, TheWriterReceivesTheChangeNotTheMergedRecord) {
    std::vector<LayerRecord> written;
    TreeLayer standalone("X", [&](const LayerRecord& change) { written.push_back(change); });
    standalone.readState(LayerRecord{0.1, std::string("kept")});
    EXPECT_TRUE(written.empty()); // reading never writes back

    standalone.modifyNew([](LayerRecord& change) { change.alpha = 0.3; });
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (LayerRecord{0.3, std::nullopt}));
    EXPECT_EQ(standalone.state(), (LayerRecord{0.3, std::string("kept")}));
}

// A commit announces even when the value does not change. Afterwards the pending record is empty
// again and every step flag is false.
TEST_F(StateObjectTest, CommitLeavesNothingPendingAndAnnouncesEvenUnchangedValues) {
    setAlpha(0.5); // the value it already has
    EXPECT_EQ(announcements, (std::vector<std::string>{"composition", "slide", "layer data", "layer"}));
    EXPECT_EQ(layer->newState(), LayerRecord{});
    EXPECT_FALSE(layer->isHandelingNewState());
    EXPECT_FALSE(layer->didHandleNewState());
    EXPECT_FALSE(layer->isReadingState());
}

// readState merges only the fields present, here the name, and announces only on the layer; the
// composition's state and pending record stay as they were. Reading nullopt changes nothing and
// announces nothing.
TEST_F(StateObjectTest, ReadStateMergesAndAnnouncesWithoutTouchingTheParent) {
    auto compositionBefore = composition->state();
    layer->readState(LayerRecord{std::nullopt, std::string("renamed")});
    EXPECT_EQ(layer->state(), (LayerRecord{0.5, std::string("renamed")}));
    EXPECT_EQ(announcements, (std::vector<std::string>{"layer data", "layer"}));
    EXPECT_EQ(composition->state(), compositionBefore);
    EXPECT_EQ(composition->newState(), CompositionRecord{});

    announcements.clear();
    layer->readState(std::nullopt);
    EXPECT_TRUE(announcements.empty());
}

TEST_F(StateObjectTest, ParentPushingDownSkipsTheChildWhoseChangeItHandles) {
    // The slide pushes its pending `base` back down while it handles the layer's change: the
    // layer, still committing, must not read its own change again, while its sibling, when named
    // in the record, does read.
    int layerReads = 0;
    // Counts only the layer's data notifications that arrive while it is reading state, which is
    // the echo this test rules out.
    ScopedObserver reads(std::string(layerDataDidChange), layer, [&](const Notification&) {
        if (layer->isReadingState())
            ++layerReads;
    });
    setAlpha(0.9);
    EXPECT_EQ(layerReads, 0);

    // A slide change naming "M" reaches `other`, so pushing down still reads into children named
    // in the record.
    slide->modifyNew([](SlideRecord& change) { change.base = {{"M", LayerRecord{0.25, std::nullopt}}}; });
    EXPECT_EQ(other->state().alpha, 0.25);
}

// Nested begin/end pairs defer stateDidChange until the outermost end. There it goes out once per
// changed object, even though the layer was edited twice.
TEST_F(StateObjectTest, SuspendedChangesAnnounceOnceAtTheOutermostEnd) {
    StateChange::beginChanges();
    StateChange::beginChanges();
    setAlpha(0.1);
    setAlpha(0.2);
    // Only "stateDidChange" waits; the layer's own notification goes out at once.
    EXPECT_EQ(announcements, (std::vector<std::string>{"layer data", "layer data"}));
    StateChange::endChanges();
    EXPECT_EQ(announcements.size(), 2u);
    StateChange::endChanges();
    EXPECT_EQ(announcements,
              (std::vector<std::string>{"layer data", "layer data", "composition", "slide", "layer"}));
    EXPECT_EQ(layer->state().alpha, 0.2);
}

TEST_F(StateObjectTest, OutsideASuspensionEachEditAnnounces) {
    setAlpha(0.1);
    setAlpha(0.2);
    EXPECT_EQ(std::count(announcements.begin(), announcements.end(), "layer"), 2);
}

TEST_F(StateObjectTest, AnObjectGoneBeforeTheReleaseDoesNotAnnounce) {
    StateChange::beginChanges();
    other->modifyNew([](LayerRecord& change) { change.alpha = 1; });
    // `other` is destroyed before the release, so only its immediate data notification appears and
    // no deferred stateDidChange is sent for it.
    slide->layers.pop_back(); // `other`
    StateChange::endChanges();
    EXPECT_EQ(announcements, (std::vector<std::string>{"other data", "composition", "slide"}));
}

// The throw leaves "half" in the pending record uncommitted and unannounced. The next commit, from
// setAlpha, carries it into the state along with the new alpha.
TEST_F(StateObjectTest, AnAbandonedEditCommitsNothing) {
    EXPECT_THROW(layer->modifyNew([](LayerRecord& change) {
        change.name = "half";
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_TRUE(announcements.empty());
    EXPECT_EQ(layer->state().name, "title");
    EXPECT_EQ(layer->newState().name, "half"); // stays pending until the next commit
    setAlpha(0.7);
    EXPECT_EQ(layer->state(), (LayerRecord{0.7, std::string("half")}));
}

TEST(StateChangeDeathTest, EndingWithoutABeginIsAProgrammingError) {
    // An unmatched endChanges must terminate with a message containing "without beginChanges".
    EXPECT_DEATH(StateChange::endChanges(), "without beginChanges");
}

} // namespace
} // namespace tandrel
