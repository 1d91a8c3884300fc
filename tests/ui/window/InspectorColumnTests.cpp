// The inspector column: a separator shows only between two shown panes, and the column collapses
// once every pane is hidden and comes back with the next shown pane.

#include "WindowFixture.h"

#include "ui/window/DocumentPanes.h"

#include <gtest/gtest.h>

namespace tandrel::test {
namespace {

TEST_F(WindowTest, ASeparatorShowsOnlyBetweenTwoShownPanes) {
    InspectorView view;
    struct Case {
        std::array<bool, 3> hidden; // player, layer, item
        std::array<bool, 2> separatorsHidden;
    };
    const Case cases[] = {
        {{false, false, false}, {false, false}},
        {{false, true, false}, {true, true}},
        {{true, false, false}, {true, false}},
        {{false, false, true}, {false, true}},
    };
    for (const auto& c : cases) {
        for (int pane = 0; pane < 3; ++pane)
            view.container(InspectorPane(pane))->setHidden(c.hidden[std::size_t(pane)]);
        view.updateSeparators();
        EXPECT_EQ(view.separator(InspectorPane::player)->isHidden(), c.separatorsHidden[0]);
        EXPECT_EQ(view.separator(InspectorPane::layer)->isHidden(), c.separatorsHidden[1]);
    }
}

TEST_F(WindowTest, HidingEveryPaneCollapsesTheColumnAndShowingOneRestoresIt) {
    auto window = makeWindow();
    window->setDocument(makeDocument(1));
    ASSERT_FALSE(window->isInspectorCollapsed());
    window->toggleInspector(InspectorPane::player); // the only shown pane
    EXPECT_TRUE(window->isInspectorCollapsed());
    EXPECT_TRUE(window->inspector().separator(InspectorPane::player)->isHidden());
    window->toggleInspector(InspectorPane::item);
    EXPECT_FALSE(window->isInspectorCollapsed());
    EXPECT_FALSE(window->inspector().container(InspectorPane::item)->isHidden());
    EXPECT_TRUE(window->inspector().separator(InspectorPane::layer)->isHidden());
}

} // namespace
} // namespace tandrel::test
