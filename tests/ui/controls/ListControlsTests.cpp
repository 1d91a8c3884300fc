// The list outline view keeps an arrow key only when it changes a selected row (the arrows swap in
// a right-to-left layout); section headers fold on their title as on their triangle, hide their own rows,
// remember their state under their key, write only what disagrees, and show their reset button while active.
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/SectionHeaderView.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tandrel {
namespace {

// The result is the expanded state a row must have for the arrow to change it. In left-to-right,
// Left collapses an expanded row and so needs true, while Right needs false. Right-to-left swaps
// them, and Up gives no answer.
TEST(ListOutlineView, ArrowDecisions) {
    EXPECT_EQ(expandedStateUsingArrow(Qt::Key_Left, Qt::LeftToRight), true);
    EXPECT_EQ(expandedStateUsingArrow(Qt::Key_Right, Qt::LeftToRight), false);
    EXPECT_EQ(expandedStateUsingArrow(Qt::Key_Left, Qt::RightToLeft), false);
    EXPECT_EQ(expandedStateUsingArrow(Qt::Key_Right, Qt::RightToLeft), true);
    EXPECT_EQ(expandedStateUsingArrow(Qt::Key_Up, Qt::LeftToRight), std::nullopt);
}

// Records the arrow and digit keys that reach it from the list.
class KeyCatcher final : public QWidget {
public:
    // Kept in arrival order, so the tests compare whole sequences.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt numbers Left, Up, Right and Down one after another, so one range covers all four
        // arrows.
        const bool arrow = event->key() >= Qt::Key_Left && event->key() <= Qt::Key_Down;
        if (arrow || (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9))
            keys.push_back(event->key());
    }
};

// The view is a child of the KeyCatcher pane, so any key the view leaves reaches the pane and is
// recorded. Rows 0 and 1 are groups with one child each, and row 2 is a leaf.
class OutlineTest : public WidgetTestCase {
protected:
    void SetUp() override {
        widgetTestApplication();
        auto* layout = new QVBoxLayout(&pane);
        view = new ListOutlineView(&pane);
        layout->addWidget(view);
        for (int group = 0; group < 2; ++group) {
            auto* item = new QStandardItem(QStringLiteral("Group %1").arg(group));
            item->appendRow(new QStandardItem(QStringLiteral("Player")));
            model.appendRow(item);
        }
        model.appendRow(new QStandardItem(QStringLiteral("Leaf")));
        view->setModel(&model);
        // Lets one test select several rows at once.
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        pane.show();
    }

    // Clears the selection, then selects each listed top-level row. The first row becomes current
    // without touching the selection, through NoUpdate. An empty list leaves nothing selected and
    // keeps the current index.
    void select(std::initializer_list<int> rows) {
        view->selectionModel()->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(model.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (rows.size())
            view->selectionModel()->setCurrentIndex(model.index(*rows.begin(), 0),
                                                    QItemSelectionModel::NoUpdate);
    }

    KeyCatcher pane;
    QStandardItemModel model;
    ListOutlineView* view = nullptr;
};

TEST_F(OutlineTest, ArrowsTheOutlineCannotUseGoToTheParent) {
    // With nothing selected, neither arrow changes a row, so both reach the pane.
    select({});
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(pane.keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Right}));

    pane.keys.clear();
    // A leaf cannot expand, so Right (even with Alt) goes on to the pane.
    select({2}); // a leaf
    QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_Right});

    pane.keys.clear();
    view->expand(model.index(0, 0));
    select({0});
    // Shift does not stop Left from collapsing the expanded group, so nothing reaches the pane.
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier); // collapses it
    EXPECT_FALSE(view->isExpanded(model.index(0, 0)));
    // The group is now collapsed, so Left changes nothing and goes on to the pane.
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_Left});
    QTest::keyClick(view, Qt::Key_Right); // expands it
    EXPECT_TRUE(view->isExpanded(model.index(0, 0)));
    // Down is kept by the view to move between rows. The pane still holds only the earlier Left.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_Left});
}

TEST_F(OutlineTest, DigitsGoToTheWindowInsteadOfSelectingRowsByTyping) {
    // A row whose title starts with 1 would be the target of a keyboard search for '1'.
    model.appendRow(new QStandardItem(QStringLiteral("1 Intro")));
    select({0});
    QTest::keyClick(view, '1');
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_1});
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0, {})) << "no row was selected by typing";
}

// A context click acts on the clicked row through the menu it opens: choosing the row (which
// performs a slide, shows a group) is left to a left click.
TEST_F(OutlineTest, ARightClickLeavesTheSelectionAndTheCurrentRowAsTheyWere) {
    select({0});
    const QPoint leaf = view->visualRect(model.index(2, 0)).center();
    // Plain, double and shift right clicks on the leaf must each leave row 0 selected and current.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, leaf);
    QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, leaf);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::ShiftModifier, leaf);
    EXPECT_EQ(view->selectionModel()->selectedRows(), QModelIndexList{model.index(0, 0)});
    EXPECT_EQ(view->currentIndex(), model.index(0, 0));
    // A left click on the same point does select the leaf.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, leaf);
    EXPECT_EQ(view->selectionModel()->selectedRows(), QModelIndexList{model.index(2, 0)});
}

TEST_F(OutlineTest, MixedSelectionsKeepBothArrowsAndRightToLeftSwapsThem) {
    view->expand(model.index(0, 0));
    select({0, 1});
    // Row 0 is expanded and row 1 collapsed, so the selection holds an expandable row in each
    // state.
    EXPECT_TRUE(view->selectionContainsExpandableItem(true));
    EXPECT_TRUE(view->selectionContainsExpandableItem(false));

    view->setLayoutDirection(Qt::RightToLeft);
    // In right-to-left, Right collapses and so needs an expanded row. Row 1 is collapsed, so the
    // key reaches the pane and the row stays as it was.
    select({1}); // collapsed: the right arrow does nothing in this layout
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(pane.keys, std::vector<int>{Qt::Key_Right});
    EXPECT_FALSE(view->isExpanded(model.index(1, 0)));
}

class SectionTest : public WidgetTestCase {
protected:
    void SetUp() override {
        widgetTestApplication();
        // The stack's tag 1 is the first number in each header's key, as in "Sec#1.3".
        setViewTag(&stack, 1);
        layout = new QVBoxLayout(&stack);
        for (int tag : {3, 4}) {
            auto* header =
                new SectionHeaderView(defaults, QStringLiteral("Section %1").arg(tag), tag, &stack);
            layout->addWidget(header);
            headers.push_back(header);
            for (int row = 0; row < 2; ++row) {
                auto* widget = new QLabel(QStringLiteral("row"), &stack);
                // Each row carries its header's tag, which is how header 3 or 4 finds the rows to
                // hide.
                setViewTag(widget, tag);
                layout->addWidget(widget);
                rows[tag].push_back(widget);
            }
        }
        stack.show();
    }

    // Reports isHidden for each row of a tag, in layout order.
    std::vector<bool> hidden(int tag) {
        std::vector<bool> flags;
        for (auto* row : rows[tag])
            flags.push_back(row->isHidden());
        return flags;
    }

    NotificationCenter center;
    // In-memory storage, so stored states and change notifications stay within the test.
    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>(), center};
    QWidget stack;
    QVBoxLayout* layout = nullptr;
    std::vector<SectionHeaderView*> headers;
    std::map<int, std::vector<QWidget*>> rows;
};

TEST_F(SectionTest, StartsAsRememberedAndWritesOnlyWhatDisagrees) {
    // Stored before the observer exists, so this write is not counted. True here reads back as
    // expanded.
    defaults.set("Sec#1.3", true);
    int writes = 0;
    auto observer = defaults.observeChanges([&] { ++writes; });
    for (auto* header : headers)
        header->awake();
    // awake writes nothing: header 3 matches its stored state and header 4 has none.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(headers[0]->stateDefaultsKey(), "Sec#1.3");
    EXPECT_FALSE(headers[0]->isCollapsed());
    // A header with nothing stored under its key starts collapsed.
    EXPECT_TRUE(headers[1]->isCollapsed()); // no stored state: collapsed
    EXPECT_EQ(hidden(3), std::vector<bool>({false, false}));
    EXPECT_EQ(hidden(4), std::vector<bool>({true, true}));

    // Folding header 3 stores false and hides both of its rows; header 4's rows are untouched.
    headers[0]->disclosureButton()->click();
    EXPECT_EQ(defaults.object("Sec#1.3"), Json(false));
    EXPECT_EQ(hidden(3), std::vector<bool>({true, true}));
    EXPECT_EQ(hidden(4), std::vector<bool>({true, true}));
    EXPECT_FALSE(headers[0]->isHidden());
    headers[1]->toggleCollapse();
    EXPECT_EQ(defaults.object("Sec#1.4"), Json(true));
    EXPECT_EQ(hidden(4), std::vector<bool>({false, false}));
    // One write for each of the two changes, and none for the states that already agreed.
    EXPECT_EQ(writes, 2);

    SectionHeaderView loose(defaults, QStringLiteral("Loose"), 7);
    // A header with no tagged parent gets -1 in place of the parent's tag.
    EXPECT_EQ(loose.stateDefaultsKey(), "Sec#-1.7");
}

TEST_F(SectionTest, AClickOnTheTitleFoldsAsTheTriangleDoes) {
    headers[0]->awake();
    ASSERT_TRUE(headers[0]->isCollapsed());
    // The title's click goes through the triangle's click, so the connected counter sees exactly
    // one click per fold.
    int clicks = 0; // the panes refresh on the triangle's click
    QObject::connect(headers[0]->disclosureButton(), &QToolButton::clicked, [&] { ++clicks; });
    QLabel* title = headers[0]->headerLabel();
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_FALSE(headers[0]->isCollapsed());
    EXPECT_EQ(hidden(3), std::vector<bool>({false, false}));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    EXPECT_TRUE(headers[0]->isCollapsed());
    // The reset button stays a button of its own.
    headers[0]->setActive(true);
    // The reset button is a button of its own, so clicking it leaves the section folded.
    QTest::mouseClick(headers[0]->resetButton(), Qt::LeftButton);
    EXPECT_TRUE(headers[0]->isCollapsed());
}

TEST_F(SectionTest, HidingTheHeaderHidesItsSectionWithoutRememberingIt) {
    defaults.set("Sec#1.3", true);
    QFrame separator(&stack);
    headers[0]->setSeparator(&separator);
    headers[0]->awake();
    // Hiding the header hides its rows and its separator but writes nothing: the stored true
    // stays.
    headers[0]->hide();
    EXPECT_EQ(hidden(3), std::vector<bool>({true, true}));
    EXPECT_TRUE(separator.isHidden());
    EXPECT_EQ(defaults.object("Sec#1.3"), Json(true));
    headers[0]->show();
    EXPECT_EQ(hidden(3), std::vector<bool>({false, false}));
    EXPECT_FALSE(separator.isHidden());
}

TEST_F(SectionTest, ActiveSectionsShowTheirResetButtonAndTheAccentColour) {
    auto* header = headers[0];
    header->statusLabel()->setText(QStringLiteral("From the storyboard"));
    header->awake();
    // awake clears whatever status text was set before it.
    EXPECT_TRUE(header->statusLabel()->text().isEmpty());
    EXPECT_TRUE(header->resetButton()->isHidden());
    header->setActive(true);
    EXPECT_FALSE(header->resetButton()->isHidden());
    // An active section colours its title with the palette's highlight; an inactive one uses the
    // placeholder text colour.
    EXPECT_EQ(header->headerLabel()->palette().color(QPalette::WindowText),
              header->palette().color(QPalette::Highlight));
    header->setActive(false);
    EXPECT_TRUE(header->resetButton()->isHidden());
    EXPECT_EQ(header->headerLabel()->palette().color(QPalette::WindowText),
              header->palette().color(QPalette::PlaceholderText));
}

} // namespace
} // namespace tandrel
