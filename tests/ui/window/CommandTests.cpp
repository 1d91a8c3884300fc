// The window's commands without widgets: what each command's validation makes of the window's
// state, which cue a digit key performs, where the arrow keys move the focus, and the toolbar's identifier
// sets.
#include "WindowFixture.h"

#include "model/Cue.h"
#include "ui/window/CommandValidation.h"
#include "ui/window/DocumentCommands.h"
#include "ui/window/DocumentToolbar.h"

#include <gtest/gtest.h>

#include <QMainWindow>

namespace tandrel::test {
namespace {

// An offline window that has a document shows only the turn-online command, and it is enabled.
// Copying that state and setting online swaps which of the two commands is visible, so each pair
// is checked from both sides.
TEST(CommandValidationTest, StatesFollowTheWindow) {
    WindowState offline;
    offline.hasDocument = true;
    EXPECT_FALSE(validate(DocumentCommand::turnOffline, offline).visible);
    EXPECT_TRUE(validate(DocumentCommand::turnOnline, offline).visible);
    EXPECT_TRUE(validate(DocumentCommand::turnOnline, offline).enabled);
    WindowState online = offline;
    online.online = true;
    EXPECT_TRUE(validate(DocumentCommand::turnOffline, online).visible);
    EXPECT_FALSE(validate(DocumentCommand::turnOnline, online).visible);

    // With only the second of the three inspector panes shown, the layer toggle reports checked
    // and the player toggle unchecked. The sidebar command's title reads Hide while the player
    // list isn't collapsed and Show once it is.
    WindowState state;
    state.inspectorShown = {false, true, false};
    EXPECT_EQ(validate(DocumentCommand::toggleLayerInspector, state).checked, true);
    EXPECT_EQ(validate(DocumentCommand::togglePlayerInspector, state).checked, false);
    EXPECT_EQ(validate(DocumentCommand::togglePlayerList, state).title, "Hide Sidebar");
    state.playerListCollapsed = true;
    EXPECT_EQ(validate(DocumentCommand::togglePlayerList, state).title, "Show Sidebar");

    // With no undo action name, undo is disabled and plainly titled. Naming the action enables
    // undo and appends the name to its title. Setting a redo name that is empty enables redo yet
    // leaves its title plain.
    EXPECT_FALSE(validate(DocumentCommand::undo, state).enabled);
    EXPECT_EQ(validate(DocumentCommand::undo, state).title, "Undo");
    state.undoActionName = "Add Layer";
    state.redoActionName = "";
    EXPECT_TRUE(validate(DocumentCommand::undo, state).enabled);
    EXPECT_EQ(validate(DocumentCommand::undo, state).title, "Undo Add Layer");
    EXPECT_EQ(validate(DocumentCommand::redo, state).title, "Redo");
    EXPECT_TRUE(validate(DocumentCommand::redo, state).enabled);

    // This state has no previewed item and no groups, which the streamed messages name as the
    // reasons next-slide and play/pause stay disabled.
    EXPECT_FALSE(validate(DocumentCommand::goNextSlide, state).enabled) << "no previewed item";
    EXPECT_FALSE(validate(DocumentCommand::togglePlayPause, state).enabled) << "no groups";
}

// The description that describe returns must be the very entry in the table (compared by address),
// and a failed set insertion flags a name used twice.
TEST(CommandValidationTest, EveryCommandHasOneDescriptionWithItsOwnName) {
    std::set<std::string_view> names;
    for (const auto& description : documentCommands()) {
        EXPECT_EQ(&describe(description.command), &description);
        EXPECT_TRUE(names.insert(description.name).second) << description.name;
    }
}

// Digits 1 to 9 pick the cue at index digit minus one, and 0 picks the tenth (index 9). A scene of
// four cues has no fifth or tenth cue, so 5 and 0 give null there. Multi-digit, non-digit, empty
// and negative text also give null.
TEST_F(WindowTest, DigitKeysNameCuesByPositionAndZeroTheTenth) {
    auto ten = makeDocument(0, 0, 10);
    auto four = makeDocument(0, 0, 4);
    struct Case {
        const Scene& scene;
        std::string_view text;
        std::optional<std::size_t> cue;
    };
    const Case cases[] = {
        {*ten->scene(), "0", 9},   {*ten->scene(), "1", 0},   {*ten->scene(), "9", 8},
        {*four->scene(), "5", {}}, {*four->scene(), "0", {}}, {*four->scene(), "4", 3},
        {*ten->scene(), "12", {}}, {*ten->scene(), "x", {}},  {*ten->scene(), "", {}},
        {*ten->scene(), "-1", {}},
    };
    // Each expected index is read from the scene's own cue list, so the check compares against the
    // scene's actual cue at that position.
    for (const Case& c : cases) {
        auto cue = cueForKey(c.scene, c.text);
        if (c.cue)
            EXPECT_EQ(cue, c.scene.cues()[*c.cue]) << c.text;
        else
            EXPECT_EQ(cue, nullptr) << c.text;
    }
}

// Focus is an optional index from 0 to 2. With nothing focused, next targets 2 and previous
// targets 0. Moving outward from either end gives no target instead of wrapping, and when the
// other flag is set nothing is targeted.
TEST(FocusTargetTest, ArrowsMoveBetweenTheThreeListsWithoutWrap) {
    struct Case {
        std::optional<int> focused;
        bool other;
        Direction direction;
        std::optional<int> target;
    };
    const Case cases[] = {
        {{}, false, Direction::next, 2},    {{}, false, Direction::previous, 0},
        {2, false, Direction::previous, 1}, {0, false, Direction::previous, {}},
        {2, false, Direction::next, {}},    {0, false, Direction::next, 1},
        {{}, true, Direction::next, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(focusTarget(c.focused, c.other, c.direction), c.target)
            << c.focused.value_or(-1) << " " << c.other << " " << int(c.direction);
}

class ToolbarTest : public WindowTest {};

// Asking twice for the leading preview split yields two distinct separators, both with divider 1,
// while the trailing split has divider 2.
TEST_F(ToolbarTest, ItemsKeepTheirIdentityAndSeparatorsAreMadeAnew) {
    QMainWindow owner;
    DocumentToolbar toolbar(&owner);
    auto* first = dynamic_cast<TrackingSeparator*>(toolbar.item(toolbarItem::leadingPreviewSplit));
    auto* second = dynamic_cast<TrackingSeparator*>(toolbar.item(toolbarItem::leadingPreviewSplit));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->divider(), 1);
    EXPECT_EQ(second->divider(), 1);
    EXPECT_EQ(dynamic_cast<TrackingSeparator*>(toolbar.item(toolbarItem::trailingPreviewSplit))->divider(),
              2);

    // An unknown identifier and the fixed space both give null, while an ordinary item such as
    // play returns the same object each time.
    EXPECT_EQ(toolbar.item("someItemOfAnOlderLayout"), nullptr);
    EXPECT_EQ(toolbar.item(toolbarItem::space), nullptr);
    EXPECT_EQ(toolbar.item(toolbarItem::play), toolbar.item(toolbarItem::play));

    // The track and view items are in neither set, yet answer their identifiers.
    for (auto identifier : {toolbarItem::track, toolbarItem::view}) {
        EXPECT_NE(toolbar.item(identifier), nullptr);
        EXPECT_EQ(std::ranges::count(defaultToolbarItems(), identifier), 0);
        EXPECT_EQ(std::ranges::count(allowedToolbarItems(), identifier), 0);
    }
}

// Both sets hold 15 identifiers. The defaults carry two flexible spaces, while the allowed set has
// exactly one space and one flexible space, at indices 13 and 14. Indices 3 and 7 pin the leading
// split and reset in place.
TEST(ToolbarSetsTest, TheAllowedSetEndsWithOneSpaceOfEachKind) {
    const auto defaults = defaultToolbarItems();
    const auto allowed = allowedToolbarItems();
    EXPECT_EQ(defaults.size(), 15u);
    EXPECT_EQ(std::ranges::count(defaults, toolbarItem::flexibleSpace), 2);
    ASSERT_EQ(allowed.size(), 15u);
    EXPECT_EQ(std::ranges::count(allowed, toolbarItem::flexibleSpace), 1);
    EXPECT_EQ(std::ranges::count(allowed, toolbarItem::space), 1);
    EXPECT_EQ(allowed[13], toolbarItem::space);
    EXPECT_EQ(allowed[14], toolbarItem::flexibleSpace);
    EXPECT_EQ(allowed[3], toolbarItem::leadingPreviewSplit);
    EXPECT_EQ(allowed[7], toolbarItem::reset) << "the rest keep the default order";
}

} // namespace
} // namespace tandrel::test
