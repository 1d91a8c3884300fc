// What a group's screens show while its slide list is edited: each screen stays on the slide it
// showed as slides come and go around it, goes to the next slide left (else the last) when its own
// slide goes, and the number that counts it goes out with the new list, not ahead of it. And a cue's
// name, copied into every group's mark of it, is one name: renaming it anywhere, and undoing that,
// reaches every copy.

#include "SceneFixture.h"

#include "model/CueMark.h"
#include "model/Slide.h"

namespace tandrel {
namespace {

class SlidePlaceTest : public SceneFixture {
protected:
    SlidePlaceTest() {
        PlayerData takesStates;
        takesStates.capabilities = Player::takesCompositionStateCapability;
        left = addPlayer("Left", nullptr, takesStates);
        right = addPlayer("Right", nullptr, takesStates);
        auto composition = mainGroup()->composition();
        composition->items().begin()->second->setName("S1");
        for (const char* name : {"S2", "S3", "S4", "S5"})
            composition->insertSlide(name, SlideState{.name = name}, composition->items().size(), nullptr);
        settle();
        undo().removeAllActions();
    }
    std::shared_ptr<Composition> composition() const { return mainGroup()->composition(); }
    // The name of the slide a number counts in the list now.
    std::string slideAt(std::optional<std::int64_t> number) const {
        const auto& slides = composition()->slides();
        if (!number || *number < 1 || *number > std::int64_t(slides.size()))
            return "(none)";
        return slides[std::size_t(*number - 1)]->name();
    }
    std::size_t position(const std::string& name) const {
        std::size_t index = 0;
        for (const auto& [identifier, item] : composition()->items()) {
            if (item->name() == name)
                return index;
            ++index;
        }
        ADD_FAILURE() << "no slide " << name;
        return index;
    }

    std::shared_ptr<Player> left;
    std::shared_ptr<Player> right;
};

TEST_F(SlidePlaceTest, ScreensStayOnTheirSlideOrGoToTheNextOneLeftWhenItGoes) {
    struct Case {
        const char* edit;
        std::function<void()> apply;
        const char* left;  // on S2 before
        const char* right; // on S5 before
    };
    const Case cases[] = {
        {"a slide inserted above both",
         [&] { composition()->insertSlide("N", SlideState{.name = "N"}, 0, &undo()); }, "S2", "S5"},
        {"a slide above both deleted", [&] { composition()->removeItem(position("S1"), &undo()); }, "S2",
         "S5"},
        {"the left screen's slide deleted", [&] { composition()->removeItem(position("S2"), &undo()); }, "S3",
         "S5"},
        {"the last slide, the right screen's, deleted",
         [&] { composition()->removeItem(position("S5"), &undo()); }, "S2", "S4"},
        {"the left screen's slide moved to the end",
         [&] { composition()->moveItem(position("S2"), 4, &undo()); }, "S2", "S5"},
        {"three slides from the left screen's deleted in one change",
         [&] {
             // From the last, so that each position still names its slide.
             const std::size_t positions[] = {position("S4"), position("S3"), position("S2")};
             performSceneChange(*composition(), [&] {
                 for (std::size_t at : positions)
                     composition()->removeItem(at, &undo());
             });
         },
         "S5", "S5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        left->setSlide(2, std::nullopt);
        right->setSlide(5, std::nullopt);
        settle();
        c.apply();
        main.queue.drain();
        main.clock.advance(Seconds(1)); // the pushes the first one's window held back
        main.queue.drain();
        EXPECT_EQ(slideAt(left->slideNumber()), c.left);
        EXPECT_EQ(slideAt(right->slideNumber()), c.right);
        // Each screen's state counts its slide in the list it goes out with.
        for (const auto& screen : {left, right}) {
            const auto pushes = directory->batches;
            ASSERT_FALSE(pushes.empty());
            std::optional<std::int64_t> sentNumber;
            bool sentList = false;
            for (const auto& batch : pushes)
                for (const auto& push : batch.pushes)
                    if (push.player == screen->identifier()) {
                        sentList = sentList || (push.state.compstate && push.state.compstate->items);
                        sentNumber = push.state.slideNumber ? push.state.slideNumber : sentNumber;
                        EXPECT_TRUE(!push.state.slideNumber || sentList) << "a number ahead of its list";
                    }
            EXPECT_EQ(sentNumber, screen->slideNumber()) << screen->name();
        }
        while (undo().canUndo())
            undo().undo();
        main.queue.drain();
    }
}

TEST_F(SlidePlaceTest, ASlideChosenRightAfterAnEditGoesOutWithTheEditedList) {
    left->setSlide(2, std::nullopt);
    settle();
    composition()->removeItem(position("S1"), &undo());
    left->moveToSlide(1); // before the turn ends, where the list's change would go out
    const auto& pushes = directory->batches;
    ASSERT_FALSE(pushes.empty());
    const auto& first = pushes.front().pushes.front().state;
    EXPECT_TRUE(first.compstate && first.compstate->items) << "the number went out ahead of its list";
    EXPECT_EQ(first.slideNumber, 1);
    EXPECT_EQ(slideAt(left->slideNumber()), "S2");
    EXPECT_EQ(left->trackID(), "") << "moving to a slide leaves the track alone";
}

TEST_F(SlidePlaceTest, AReplacedListLeavesTheNumbersAlone) {
    left->setSlide(3, std::nullopt);
    settle();
    CompositionState replaced;
    replaced.items = OrderedSet<ItemID>{ItemID{.slide = "X1"}, ItemID{.slide = "X2"}, ItemID{.slide = "X3"}};
    composition()->readState(replaced);
    EXPECT_EQ(left->slideNumber(), 3);
}

TEST_F(SlidePlaceTest, ACueRenamedThroughOneMarkRenamesEveryMarkAndUndoRestoresThemAll) {
    auto second = addGroup("Second");
    auto third = addGroup("Third");
    scene->insertCue("q", "Blue", 0, true, nullptr);
    std::vector<std::shared_ptr<CueMark>> marks;
    for (const auto& group : {mainGroup(), second, third})
        marks.push_back(group->composition()->insertCueMark("q", CueMarkState{.name = "Blue"}, 0, nullptr));
    const auto names = [&] {
        std::vector<std::string> found{scene->cue("q")->name()};
        for (const auto& group : scene->groups()) {
            found.push_back(group->composition()->cueMark("q")->name());
            found.push_back(group->composition()->state().cueMark->at("q").name.value_or("(none)"));
        }
        return found;
    };
    const std::vector<std::string> blue(7, "Blue");
    const std::vector<std::string> azure(7, "Azure");

    marks.front()->setName("Azure");
    main.queue.drain();
    EXPECT_EQ(names(), azure);
    EXPECT_EQ(mainGroup()->data().compstate->cueMark->at("q").name, "Azure") << "the saved record";
    // Further edits, then every one undone.
    mainGroup()->setBrightness(0.25);
    composition()->removeItem(position("S3"), &undo());
    while (undo().canUndo())
        undo().undo();
    main.queue.drain();
    EXPECT_EQ(names(), blue);
    EXPECT_EQ(mainGroup()->data().compstate->cueMark->at("q").name, "Blue") << "the saved record";
    undo().redo();
    EXPECT_EQ(names(), azure);

    // Renamed as a cue (the cue list), the marks follow too.
    scene->cue("q")->setName("Teal", &undo());
    EXPECT_EQ(names(), std::vector<std::string>(7, "Teal"));
    undo().undo();
    EXPECT_EQ(names(), azure);
}

} // namespace
} // namespace tandrel
