// An undo puts the screens the step moved back on the slide they showed before the step, and a redo
// on the one they showed after it, whatever the step did to the slide list (a dropped still or Add
// Blank that went live, a duplicate, a paste, a removal of the live slide or another, a move) and
// whatever the operator chose live in between; a screen the step did not move stays on the slide the
// operator chose since, while that slide is there: a seeded walk over the slide list's ways in, each
// seed on a document of its own.
#include "SlideListFixture.h"
#include "support/Seeds.h"

#include "ui/lists/SlideListDrops.h"
#include "ui/lists/SlidePasteboardData.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace tandrel::test {
namespace {

struct Step {
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class LiveSlideUndoWalk final : public SlideListTest {
public:
    explicit LiveSlideUndoWalk(std::uint32_t seed) : seed_(seed), random(seed) {
        compositor->plays = true;
        picture = desktopPicture("still.png");
    }
    void TestBody() override {}

    void walk() {
        std::ostringstream log;
        std::vector<Step> undone, done;
        for (int turn = 0; turn < 80; ++turn) {
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            if (action == 0) {
                auto slide = anySlide();
                log << "choose " << slide->identifier() << "\n";
                controller.selectionDidChange({slide});
            } else if (action <= 6) {
                Step step{.before = screensShow()};
                const bool made = edit(action - 1, log);
                log << "\n";
                nextTurn();
                step.after = screensShow();
                if (made) {
                    done.push_back(step);
                    undone.clear();
                }
            } else if (action <= 8 && !done.empty()) {
                replay(true, done, undone, log);
            } else if (action == 9 && !undone.empty()) {
                replay(false, undone, done, log);
            }
            nextTurn();
            if (HasFailure())
                return;
        }
    }

private:
    // Undoes (or redoes) the last step of `from`, which then goes to `to`.
    void replay(bool undoing, std::vector<Step>& from, std::vector<Step>& to, std::ostringstream& log) {
        log << (undoing ? "undo " + undo().undoActionName() : "redo " + undo().redoActionName()) << "\n";
        const auto was = screensShow();
        undoing ? undo().undo() : undo().redo();
        const Step& step = from.back();
        expectPutBack(undoing ? step.before : step.after, undoing ? step.after : step.before, was,
                      "seed " + std::to_string(seed_) + ":\n" + log.str());
        to.push_back(step);
        from.pop_back();
    }

    // What each screen of the group is told to show, by slide identifier.
    std::vector<std::string> screensShow() const {
        std::vector<std::string> shown;
        const auto& slides = composition()->slides();
        for (const auto& player : group->players()) {
            const auto number = player->data().slideNumber.value_or(1);
            shown.push_back(number >= 1 && number <= std::int64_t(slides.size())
                                ? slides[std::size_t(number - 1)]->identifier()
                                : "(none)");
        }
        return shown;
    }
    // After an undo or redo: each screen the step moved shows its slide in `back`, the step's end
    // put back; the others show what they showed before, `was`, where that slide is still there.
    void expectPutBack(const std::vector<std::string>& back, const std::vector<std::string>& otherEnd,
                       const std::vector<std::string>& was, const std::string& trace) const {
        const auto now = screensShow();
        ASSERT_EQ(now.size(), back.size()) << trace;
        const auto& slides = composition()->slides();
        for (std::size_t screen = 0; screen < now.size(); ++screen) {
            if (back[screen] != otherEnd[screen])
                EXPECT_EQ(now[screen], back[screen]) << "screen " << screen << ", moved by the step\n"
                                                     << trace;
            else if (std::any_of(slides.begin(), slides.end(),
                                 [&](const auto& slide) { return slide->identifier() == was[screen]; }))
                EXPECT_EQ(now[screen], was[screen]) << "screen " << screen << ", not moved by the step\n"
                                                    << trace;
        }
    }
    std::shared_ptr<Slide> anySlide() {
        const auto& slides = composition()->slides();
        return slides[std::uniform_int_distribution<std::size_t>(0, slides.size() - 1)(random)];
    }
    int anyRow() { return std::uniform_int_distribution<int>(0, model.rowCount())(random); }

    // One edit of the slide list, as the operator makes it; false when it made no step.
    bool edit(int kind, std::ostream& did) {
        switch (kind) {
        case 0: {
            const auto row = std::size_t(anyRow());
            did << "drop a still at " << row;
            return !settled(controller, controller.importFiles({picture}, row)).added.empty();
        }
        case 1: {
            auto after = anySlide();
            did << "add blank after " << after->identifier();
            return controller.insertSlide(SlideListController::blankRecord(),
                                          controller.insertionIndex(after)) != nullptr;
        }
        case 2:
        case 3: {
            // Duplicated within the list with a copy modifier, or pasted as from another document.
            auto slide = anySlide();
            const int row = anyRow();
            const auto source = kind == 2 ? DragSource::thisList : DragSource::otherDocument;
            did << (kind == 2 ? "duplicate " : "paste ") << slide->identifier() << " at " << row;
            // A paste whose media are copied first adds its slide (and makes its undo step) once
            // they are stored, in a later turn: the step is the one made then.
            return settledDrop<SlideImportResult>(
                       controller, drops.drop(*slideListMimeData({slide}), {}, row, source, Qt::AltModifier))
                .changed;
        }
        case 4: {
            if (composition()->slides().size() < 2)
                return false;
            auto slide = anySlide();
            did << "delete " << slide->identifier();
            controller.deleteItems({slide});
            return true;
        }
        default: {
            auto slide = anySlide();
            const int row = anyRow();
            did << "move " << slide->identifier() << " to " << row;
            auto dragged = slideListMimeData({slide});
            return drops.operation(*dragged, {}, row, DragSource::thisList, {}) != DropOperation::none &&
                   drops.drop(*dragged, {}, row, DragSource::thisList, {}).changed;
        }
        }
    }

    const std::uint32_t seed_;
    std::mt19937 random;
    std::filesystem::path picture;
    SlideListDrops drops{controller, model};
};

TEST(LiveSlideUndoTest, UndoAndRedoPutTheScreensWhereTheyWereBeforeAndAfterTheStep) {
    for (std::uint32_t seed : testSeeds({1, 2, 3, 11, 22, 43})) {
        LiveSlideUndoWalk(seed).walk();
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace
} // namespace tandrel::test
