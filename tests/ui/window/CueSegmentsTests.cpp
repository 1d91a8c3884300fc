// The toolbar's cue control: the cues that fit show as segments and the rest in the chevron's menu;
// a choice by segment or menu is told once and marked (on the chevron when the cue is hidden), the
// chevron itself chooses nothing, the mark follows the cue's identity, and without cues a disabled
// "No Cues" segment shows.
#include "WindowFixture.h"
#include "model/records/CueMarkState.h"
#include "model/records/SlideState.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/window/CueSegmentedControl.h"
#include "ui/window/CueSegmentsLayout.h"
#include "ui/window/DocumentToolbar.h"
#include "ui/window/SceneDocumentWindowController.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

TEST(CueSegmentsLayout, ShowsWhatFitsBesideTheChevron) {
    const std::vector<double> five(5, 50);
    struct Case {
        const char* what;
        std::vector<double> widths;
        double available;
        int selected;
        CueSegmentsLayout expected;
    } cases[] = {
        {"all fit", five, 250, 2, {5, false, 2}},
        {"three fit beside the chevron", five, 170, 1, {3, true, 1}},
        {"a hidden choice marks the chevron", five, 170, 4, {3, true, 3}},
        {"no choice", five, 170, -1, {3, true, -1}},
        {"one cue stays however narrow", five, 10, 0, {1, true, 0}},
        {"a lone cue never overflows", {300}, 100, 0, {1, false, 0}},
        {"no cues", {}, 100, -1, {0, false, -1}},
        {"a choice past the end marks nothing", five, 250, 7, {5, false, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CueSegmentsLayout::fit(c.widths, c.available, c.selected), c.expected) << c.what;
}

// The application comes first through the base: the control below is a member widget.
class CueControlTest : public WidgetTestCase {
protected:
    CueControlTest() {
        control.cueChosen = [this](const std::string& identifier) { chosen.push_back(identifier); };
        control.setCues({{"a", "One"}, {"b", "Two"}, {"c", "Three"}, {"d", "Four"}, {"e", "Five"}});
        control.resize(2000, 30);
        control.show(); // a hidden widget hears of no resize
    }
    // The width of the first `count` segments and the chevron.
    int widthOf(int count) const {
        int width = int(CueSegmentsLayout::overflowWidth);
        for (int index = 0; index < count; ++index)
            width += control.segment(index)->sizeHint().width() + 1;
        return width;
    }
    std::vector<std::string> menuTitles() {
        emit control.overflowMenu()->aboutToShow();
        std::vector<std::string> titles;
        for (QAction* item : control.overflowMenu()->actions())
            titles.push_back(item->text().toStdString());
        return titles;
    }

    CueSegmentedControl control;
    std::vector<std::string> chosen;
};

TEST_F(CueControlTest, HiddenCuesAreChosenFromTheChevronsMenu) {
    EXPECT_EQ(control.segmentCount(), 5);
    EXPECT_FALSE(control.hasOverflow());
    EXPECT_EQ(control.selectedSegment(), -1) << "nothing is marked before a choice";

    control.resize(widthOf(3) + 2, 30);
    ASSERT_EQ(control.segmentCount(), 4);
    ASSERT_TRUE(control.hasOverflow());
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"Four", "Five"}));

    control.overflowMenu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"e"}));
    EXPECT_EQ(control.selectedCueIndex(), 4);
    EXPECT_EQ(control.selectedSegment(), 3) << "the chevron shows the hidden choice";
    EXPECT_TRUE(control.overflowMenu()->actions()[1]->isChecked());

    // The chevron opens its menu and chooses nothing.
    QTimer::singleShot(0, control.overflowMenu(), [this] { control.overflowMenu()->close(); });
    QTest::mouseClick(control.segment(3), Qt::LeftButton);
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_EQ(control.selectedSegment(), 3);

    QTest::mouseClick(control.segment(1), Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector<std::string>{"e", "b"}));
    EXPECT_EQ(control.selectedSegment(), 1);

    control.resize(2000, 30);
    EXPECT_EQ(control.segmentCount(), 5) << "widening shows every cue again";
    EXPECT_FALSE(control.hasOverflow());
}

TEST_F(CueControlTest, TheMarkFollowsTheCueAndNoCuesShowADisabledSegment) {
    QTest::mouseClick(control.segment(1), Qt::LeftButton); // "Two"
    control.setCues({{"b", "Two"}, {"a", "One"}, {"c", "Three"}});
    EXPECT_EQ(control.selectedCueIndex(), 0);
    EXPECT_EQ(control.selectedSegment(), 0);
    control.setCues({{"a", "One"}, {"c", "Three"}});
    EXPECT_EQ(control.selectedCueIndex(), -1) << "a deleted cue leaves nothing marked";
    EXPECT_EQ(control.selectedSegment(), -1);

    control.setCues({});
    ASSERT_EQ(control.segmentCount(), 1);
    EXPECT_EQ(control.segment(0)->text(), QStringLiteral("No Cues"));
    EXPECT_FALSE(control.isEnabled());
    control.segment(0)->click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"b"}));
}

// In the window's toolbar the control yields its room to the other items and shows what fits; a
// hidden cue chosen from the chevron's menu sends the group to the slide after the cue's mark.
TEST_F(WindowTest, TheToolbarsCueStripShrinksIntoItsRoomAndPerformsTheChosenCue) {
    auto window = makeWindow();
    auto document = makeDocument(1, 1, 12);
    auto group = document->scene()->groups().front();
    auto composition = group->composition();
    for (int cue = 0; cue < 12; ++cue) {
        composition->insertCueMark("cue" + std::to_string(cue), CueMarkState{}, composition->items().size(),
                                   nullptr);
        composition->insertSlide("S" + std::to_string(cue), SlideState{}, composition->items().size(),
                                 nullptr);
    }
    window->setDocument(document);
    window->resize(1000, 700);
    window->show();
    QApplication::processEvents();
    CueSegmentedControl& cues = *window->toolbarItems().cuesControl();
    EXPECT_LT(cues.width(), cues.sizeHint().width());
    ASSERT_TRUE(cues.hasOverflow());
    EXPECT_GE(cues.segmentCount(), 2);

    emit cues.overflowMenu()->aboutToShow();
    cues.overflowMenu()->actions().back()->trigger(); // "Cue 12"
    auto last = composition->slides().back();
    EXPECT_EQ(group->slideNumber(), std::int64_t(*composition->indexOfSlide(*last) + 1));
    EXPECT_EQ(cues.selectedSegment(), cues.segmentCount() - 1) << "the chevron shows the choice";
}

} // namespace
} // namespace tandrel::test
