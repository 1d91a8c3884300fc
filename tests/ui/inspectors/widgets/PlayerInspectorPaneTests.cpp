// The player inspector's widgets over a scene: it follows the item it is given (showing one changes
// nothing and pushes nothing, its gamma curve included), shows a group without the link control and
// offers no gamma presets (there is no presets sheet to open); its rows edit through the actions: a
// typed saturation under a group stores what makes the shown value the typed one, margins take
// input only under the margin box, a margin slider moved with Alt moves its opposite edge, a box
// typed in pixels stores margins; a burst of changes refreshes it once at its end, and a pop-up
// trying a highlighted item neither refreshes the pane nor leaves an undo step.
#include "ui/inspectors/PlayerInspectorPane.h"

#include "model/SceneFixture.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UserDefaults.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/controls/SectionHeaderView.h"
#include "ui/controls/TaggedPopUpButton.h"
#include "ui/controls/ValueEditor.h"
#include "ui/controls/ValueGridEditor.h"
#include "ui/editing/PlayerSettingSetters.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace tandrel {
namespace {

class PlayerInspectorPaneTest : public SceneFixture {
protected:
    PlayerInspectorPaneTest() {
        widgetTestApplication();
        pane_ = std::make_unique<PlayerInspectorPane>(defaults, nullptr);
        pane = pane_.get();
        player = addPlayer("Left");
        pane->setKeyModifiers([this] { return keys; });
        settle();
        undo().removeAllActions();
    }

    template <class W> W* control(const char* name) const {
        auto* found = pane->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>()};
    std::unique_ptr<PlayerInspectorPane> pane_;
    PlayerInspectorPane* pane = nullptr;
    std::shared_ptr<Player> player;
    KeyModifiers keys;
};

TEST_F(PlayerInspectorPaneTest, FollowsItsItemAndShowsAGroupWithoutTheLinkControl) {
    EXPECT_TRUE(control<QLabel>("noSelectionView")->isVisibleTo(pane));
    EXPECT_FALSE(control<QLineEdit>("nameTextField")->isEnabled());
    pane->setPlayer(mainGroup());
    EXPECT_FALSE(control<QLabel>("noSelectionView")->isVisibleTo(pane));
    EXPECT_FALSE(control<QWidget>("associationSegmentedButton")->isVisibleTo(pane));
    EXPECT_TRUE(control<QWidget>("actionButton")->isVisibleTo(pane));
    pane->setPlayer(player);
    EXPECT_EQ(control<QLineEdit>("nameTextField")->text(), "Left");
    EXPECT_TRUE(control<QWidget>("associationSegmentedButton")->isVisibleTo(pane));
    EXPECT_TRUE(control<QToolButton>("gammaPresetsButton")->isHidden());
    auto* layout = control<TaggedPopUpButton>("layoutPopUp");
    EXPECT_EQ(layout->itemText(layout->indexOfTag(inheritTag)), "Inherited (Fill Screen)");
}

TEST_F(PlayerInspectorPaneTest, ShowingAnItemChangesNothing) {
    GammaCurve curve;
    curve.red.middle = 1.3f;
    setPlayerValue(*player, playerProperties::gamma, curve, {});
    mainGroup()->setSaturation(1.2);
    player->setBrightness(0.4);
    settle();
    undo().removeAllActions();
    const PlayerData before = player->data();
    pane->setPlayer(player);
    pane->setPlayer(mainGroup());
    pane->setPlayer(player);
    main.queue.drain();
    main.clock.advance(Seconds(1));
    EXPECT_EQ(player->data(), before);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_TRUE(directory->batches.empty()) << "nothing is pushed";
}

TEST_F(PlayerInspectorPaneTest, RowsEditThroughTheActions) {
    mainGroup()->setSaturation(1.2);
    pane->setPlayer(player);
    auto* saturation = control<ValueEditor>("saturationEditor");
    EXPECT_DOUBLE_EQ(saturation->doubleValue(), 1.2);
    saturation->valueField()->setText(QStringLiteral("1.5"));
    QTest::keyClick(saturation->valueField(), Qt::Key_Return);
    EXPECT_NEAR(player->effectiveSaturation(), 1.5, 1e-12);
    EXPECT_NEAR(saturation->doubleValue(), 1.5, 1e-12) << "the pane shows the model again";

    // Margins apply only to the margin box: until it is chosen they take no typing.
    auto* topStepper = control<QDoubleSpinBox>("marginStepper");
    EXPECT_FALSE(topStepper->isEnabled());
    EXPECT_FALSE(control<ScrollableSlider>("marginSlider2")->isEnabled());
    emit control<TaggedPopUpButton>("layoutPopUp")->tagChosen(1); // Margin Box
    EXPECT_TRUE(topStepper->isEnabled());
    keys = {.option = true};
    control<ScrollableSlider>("marginSlider2")->setValue(250); // dragged to a quarter
    EXPECT_EQ(player->margins(), (PlayerMargin{.top = 0, .left = 0.25, .bottom = 0, .right = 0.25}));
    EXPECT_DOUBLE_EQ(control<ScrollableSlider>("marginSlider4")->doubleValue(), 0.25);

    control<SectionHeaderView>("contentSectionHeader")->disclosureButton()->click();
    auto* box = control<ValueGridEditor>("rectBoxEditor");
    EXPECT_FALSE(box->isHidden()) << "the margin box's grid shows with its layout";
    EXPECT_TRUE(control<ValueGridEditor>("skewBoxEditor")->isHidden())
        << "opening the section shows no other";
    box->field(0)->setText(QStringLiteral("192")); // x on the 1920 pixels a screen has until it reports
    QTest::keyClick(box->field(0), Qt::Key_Return);
    EXPECT_NEAR(player->margins().left, 0.1, 1e-12);
    EXPECT_EQ(undo().undoActionName(), "Change Screen Box");
}

// What is being typed goes to the item it was typed for when the pane follows another.
TEST_F(PlayerInspectorPaneTest, TypingGoesToTheItemItWasTypedFor) {
    auto right = addPlayer("Right");
    pane->setPlayer(player);
    auto* saturation = control<ValueEditor>("saturationEditor")->valueField();
    saturation->selectAll();
    QTest::keyClicks(saturation, QStringLiteral("1.5"));
    pane->setPlayer(right);
    EXPECT_NEAR(player->effectiveSaturation(), 1.5, 1e-12);
    EXPECT_NEAR(right->effectiveSaturation(), 1.0, 1e-12);
    EXPECT_EQ(saturation->text(), "1");
}

TEST_F(PlayerInspectorPaneTest, ABurstOfChangesRefreshesOnceAtItsEnd) {
    pane->setPlayer(player);
    beginCoalescing();
    player->setSaturation(1.4);
    player->setBrightness(0.2);
    EXPECT_DOUBLE_EQ(pane->state().color[2], 1) << "not yet: the burst is still open";
    endCoalescing();
    EXPECT_DOUBLE_EQ(pane->state().color[2], 1.4);
    EXPECT_DOUBLE_EQ(pane->state().color[3], 0.2);
}

TEST_F(PlayerInspectorPaneTest, AHighlightedItemIsTriedWithoutRefreshOrUndo) {
    pane->setPlayer(player);
    auto* layout = control<TaggedPopUpButton>("layoutPopUp");
    emit layout->menuWillOpen();
    emit layout->itemHighlighted(1);
    EXPECT_EQ(player->layout(), CanvasLayout::marginBox) << "tried on the show";
    EXPECT_EQ(layout->selectedTag(), inheritTag) << "the pane keeps the value from before";
    emit layout->menuDidClose();
    EXPECT_FALSE(player->layout());
    main.queue.drain();
    EXPECT_FALSE(undo().canUndo());
    emit layout->tagChosen(2);
    EXPECT_EQ(layout->selectedTag(), 2);
    EXPECT_EQ(undo().undoActionName(), "Change Layout");
}

} // namespace
} // namespace tandrel
