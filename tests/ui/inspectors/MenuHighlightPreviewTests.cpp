// The pop-ups' live preview and their items: while a menu is open each highlighted item is written
// without undo and the value from before is put back on close, on the layer it was taken from;
// only the chosen item is one undo step. The blending menu's order and groups, and the title of an
// inherit item.

#include "ui/inspectors/LayerBlendingMenu.h"
#include "ui/inspectors/LayerInspectorPresenter.h"

#include "model/Layer.h"
#include "model/SceneFixture.h"

namespace tandrel {
namespace {

// Fixture with two overlay layers, A and B, in the main group's composition and a selection of A
// on the document's undo manager; clearing the history after settle() means every canUndo check in
// the tests sees only what the menus record.
class MenuHighlightPreviewTest : public SceneFixture {
protected:
    MenuHighlightPreviewTest() {
        composition = mainGroup()->composition();
        composition->insertOverlayLayer("A", {}, 0, nullptr);
        composition->insertOverlayLayer("B", {}, 1, nullptr);
        a = composition->overlayLayers().at("A");
        b = composition->overlayLayers().at("B");
        selection.layers = {a};
        selection.undoManager = document->undo;
        settle();
        undo().removeAllActions();
    }

    // What the blending pop-up sends while the operator runs over Multiply then Screen.
    void hoverMultiplyThenScreen(std::vector<LayerBlending>& seen) {
        // Reads A's blending after each highlight. A highlight of nothing leaves the last preview
        // in place, so the caller sees {multiply, multiply, screen} before the close puts normal
        // back.
        auto& preview = presenter.blendingMenuPreview();
        preview.menuWillOpen();
        preview.highlight(int(LayerBlending::multiply));
        seen.push_back(a->blend());
        preview.highlight(std::nullopt); // the pointer leaves the items
        seen.push_back(a->blend());
        preview.highlight(int(LayerBlending::screen));
        seen.push_back(a->blend());
        preview.menuDidClose();
    }

    std::shared_ptr<Composition> composition;
    std::shared_ptr<Layer> a;
    std::shared_ptr<Layer> b;
    LayerInspectorSelection selection;
    // The presenter asks this callback for the selection on each call, so a test that reassigns
    // selection or its undo manager while a menu is open changes what the next call sees.
    LayerInspectorPresenter presenter{[this] { return selection; }};
};

TEST_F(MenuHighlightPreviewTest, HoveringPreviewsEachModeAndDismissingRestoresWithoutHistory) {
    std::vector<LayerBlending> seen;
    hoverMultiplyThenScreen(seen);
    // The middle entry is still multiply because highlighting no item keeps the previous preview
    // rather than restoring.
    EXPECT_EQ(seen, (std::vector{LayerBlending::multiply, LayerBlending::multiply, LayerBlending::screen}));
    EXPECT_EQ(a->blend(), LayerBlending::normal);
    EXPECT_FALSE(undo().canUndo());
    // Opening the menu turns registration off; closing must turn it back on, or later edits would
    // leave no undo steps.
    EXPECT_TRUE(undo().isUndoRegistrationEnabled());
}

TEST_F(MenuHighlightPreviewTest, ChoosingAnItemIsOneNamedStepFromTheValueBeforeTheMenu) {
    std::vector<LayerBlending> seen;
    hoverMultiplyThenScreen(seen);
    // The action arrives after menuDidClose has already restored normal, so the recorded step runs
    // from normal to screen and not from the last preview.
    presenter.changeBlendingMode(int(LayerBlending::screen)); // the pop-up's action, after the close
    EXPECT_EQ(a->blend(), LayerBlending::screen);
    EXPECT_EQ(undo().undoActionName(), "Change Blending Mode");
    undo().undo();
    EXPECT_EQ(a->blend(), LayerBlending::normal);
    // Exactly one step: neither preview left anything in the history.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(MenuHighlightPreviewTest, ThePlayersReceiveOnlyTheChosenItem) {
    PlayerData record;
    // A player with this capability is sent composition state, so directory->batches records each
    // blending it receives.
    record.capabilities = Player::takesCompositionStateCapability;
    addPlayer("P", nullptr, record);
    selection.scene = scene;
    settle();
    // Every blending mode of overlay A the players were sent, in sending order.
    auto pushedBlends = [&] {
        // Walks the batches in order and keeps only pushes that carry overlay A; a push with no
        // blend for A counts as normal.
        std::vector<LayerBlending> blends;
        for (const auto& batch : directory->batches)
            for (const auto& push : batch.pushes)
                if (const auto& state = push.state.compstate;
                    state && state->overlay && state->overlay->contains("A"))
                    blends.push_back(state->overlay->at("A").blend.value_or(LayerBlending::normal));
        return blends;
    };
    // Drains the main queue, moves the clock one second and drains again, so both queued work and
    // work waiting on the clock get run.
    auto sendPushes = [&] {
        main.queue.drain();
        main.clock.advance(Seconds(1));
        main.queue.drain();
    };
    auto& preview = presenter.blendingMenuPreview();
    preview.menuWillOpen();
    preview.highlight(int(LayerBlending::multiply));
    sendPushes(); // would send the preview, were pushes not held
    preview.menuDidClose();
    sendPushes();
    presenter.changeBlendingMode(int(LayerBlending::screen));
    sendPushes();
    const auto blends = pushedBlends();
    // Without this check an empty list would pass the count of zero below.
    ASSERT_FALSE(blends.empty());
    EXPECT_EQ(std::count(blends.begin(), blends.end(), LayerBlending::multiply), 0);
    EXPECT_EQ(blends.back(), LayerBlending::screen);
    // The hold placed on pushes while the menu was open must be lifted once it closes.
    EXPECT_FALSE(scene->arePlayerUpdatesSuspended());
}

TEST_F(MenuHighlightPreviewTest, WithoutLayerNothingIsPreviewedAndRegistrationComesBack) {
    selection.layers.clear();
    auto& preview = presenter.layoutMenuPreview();
    preview.menuWillOpen();
    // Registration is turned off on open even when there is no layer to preview.
    EXPECT_FALSE(undo().isUndoRegistrationEnabled());
    preview.highlight(int(LayerLayout::skewBox));
    preview.menuDidClose();
    EXPECT_TRUE(undo().isUndoRegistrationEnabled());
    // With no selected layer the skewBox highlight wrote nothing to A.
    EXPECT_FALSE(a->state().layout.has_value());

    // A document swapped while the menu was open: the manager that was turned off is turned on.
    auto other = std::make_shared<UndoManager>();
    // The manager is taken when the menu opens; swapping it before the close must still re-enable
    // the one that was turned off and leave the new one enabled.
    preview.menuWillOpen();
    selection.undoManager = other;
    preview.menuDidClose();
    EXPECT_TRUE(undo().isUndoRegistrationEnabled());
    EXPECT_TRUE(other->isUndoRegistrationEnabled());
}

TEST_F(MenuHighlightPreviewTest, ASelectionChangedWhileOpenRestoresTheLayerThatWasPreviewed) {
    auto& preview = presenter.transparencyMenuPreview();
    preview.menuWillOpen();
    preview.highlight(int(LayerTransparency::chromaKeyGreen));
    // The selection moves to B between two highlights; the close must restore A, the layer the
    // first preview was written to, and leave B's own value unset.
    selection.layers = {b};
    preview.highlight(int(LayerTransparency::chromaKeyBlue));
    preview.menuDidClose();
    EXPECT_EQ(a->transparent(), LayerTransparency::normal);
    EXPECT_FALSE(b->state().transparent.has_value());
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(MenuHighlightPreviewTest, TagsThatNameNoValuePreviewNothingExceptTheFillModesInherit) {
    // Gives A its own layout, fill mode and orientation, so that any preview which wrongly writes
    // would show as a change from these.
    a->modifyNew([](LayerState& s) {
        s.layout = LayerLayout::rectBox;
        s.fillMode = Inheritable<FillMode>{FillMode::stretchFill};
        s.orient = OrientationOptions(8);
    });
    // Opens the menu, highlights one tag, compares what the layer reports, then closes so the next
    // check starts from the restored value.
    auto check = [&](auto& preview, int tag, auto read, auto expected) {
        preview.menuWillOpen();
        preview.highlight(tag);
        EXPECT_EQ(read(), expected) << "tag " << tag;
        preview.menuDidClose();
    };
    // Tag -1 and tag 3 name no layout, so rectBox stays.
    check(
        presenter.layoutMenuPreview(), -1, [&] { return a->layout(); }, LayerLayout::rectBox);
    check(
        presenter.layoutMenuPreview(), 3, [&] { return a->layout(); }, LayerLayout::rectBox);
    check(
        presenter.transparencyMenuPreview(), -1, [&] { return a->transparent(); }, LayerTransparency::normal);
    // Orientations run from 1 to 8; tag 9 leaves A's own 8.
    check(
        presenter.orientationMenuPreview(), 9, [&] { return a->orientation(); }, 8);
    check(
        presenter.blurTypeMenuPreview(), 5, [&] { return a->blurType(); }, BlurType::no);
    // The inherit tag of the fill-mode menu does preview: A reads as an empty Inheritable while it
    // is highlighted, though stretchFill is set.
    check(
        presenter.fillModeMenuPreview(), inheritTag, [&] { return a->fillMode(); }, Inheritable<FillMode>{});
    check(
        presenter.fillModeMenuPreview(), 7, [&] { return a->fillMode(); }, Inheritable<FillMode>{});
    // After both fill-mode menus have closed, A's own stretchFill is back.
    EXPECT_EQ(a->fillMode(), Inheritable<FillMode>{FillMode::stretchFill});
}

// 23 modes in groups of 1, 5, 4, 5, 4 and 4, each followed by a separator, give 23 + 6 = 29
// entries. Tags count up past separators, so index 3 holds tag 2 (Multiply), index 9 holds tag 7
// (Screen) and index 27 holds tag 22 (Luminosity), the last mode before the final separator.
TEST(LayerBlendingMenuTest, ListsTheModesInSixGroupsEachFollowedByASeparator) {
    const PopUpMenu menu = layerBlendingMenu();
    ASSERT_EQ(menu.size(), 29u);
    std::vector<std::size_t> groupSizes;
    std::size_t run = 0;
    int nextTag = 0;
    for (const PopUpMenuItem& item : menu) {
        if (item.separator) {
            groupSizes.push_back(run);
            run = 0;
            continue;
        }
        ++run;
        EXPECT_EQ(item.tag, nextTag++);
        EXPECT_EQ(item.title, layerBlendingDisplayName(LayerBlending(item.tag)));
    }
    EXPECT_TRUE(menu.back().separator);
    EXPECT_EQ(groupSizes, (std::vector<std::size_t>{1, 5, 4, 5, 4, 4}));
    EXPECT_EQ(menu.front().title, "Normal");
    EXPECT_EQ(menu[3].title, "Multiply");
    EXPECT_EQ(menu[9].title, "Screen");
    EXPECT_EQ(menu[27].title, "Luminosity");
}

// fallbackItem finds the item whose tag matches the effective value and copies its title into
// "Inherited (…)" or "Default (…)" along with its symbol, keeping inheritTag as the tag. A value
// with no matching item, 5 here, gives "Default (?)" and no symbol; the separator is never
// matched.
TEST(PopUpMenuItemsTest, TheInheritItemNamesTheEffectiveItemOrAQuestionMark) {
    const PopUpMenu menu{{.tag = inheritTag, .title = "x"},
                         {.tag = 0, .title = "Aspect Fit", .symbol = "fit"},
                         PopUpMenuItem::separatorItem(),
                         {.tag = 1, .title = "Aspect Fill", .symbol = "fill"}};
    EXPECT_EQ(fallbackItem(menu, 1, FallbackKind::inherited),
              (PopUpMenuItem{.tag = inheritTag, .title = "Inherited (Aspect Fill)", .symbol = "fill"}));
    EXPECT_EQ(fallbackItem(menu, 0, FallbackKind::defaultValue).title, "Default (Aspect Fit)");
    EXPECT_EQ(fallbackItem(menu, 5, FallbackKind::defaultValue),
              (PopUpMenuItem{.tag = inheritTag, .title = "Default (?)"}));
}

} // namespace
} // namespace tandrel
