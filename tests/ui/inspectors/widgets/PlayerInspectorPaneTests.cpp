// The player inspector's widgets over a scene: it follows the item it is given, shows a group
// without the link control, and its rows edit through the actions: a typed saturation under a
// group stores what makes the shown value the typed one, a margin slider moved with Alt moves its
// opposite edge, and a pop-up trying a highlighted item neither refreshes the pane nor leaves an
// undo step.
#include "ui/inspectors/PlayerInspectorPane.h"

#include "model/SceneFixture.h"
#include "model/foundation/UserDefaults.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/controls/ScrollableSlider.h"
#include "ui/inspectors/TaggedPopUpButton.h"
#include "ui/inspectors/ValueEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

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
    auto* layout = control<TaggedPopUpButton>("layoutPopUp");
    EXPECT_EQ(layout->itemText(layout->indexOfTag(inheritTag)), "Inherited (Fill Screen)");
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

    emit control<TaggedPopUpButton>("layoutPopUp")->tagChosen(1); // Margin Box
    keys = {.option = true};
    control<ScrollableSlider>("marginSlider2")->setValue(250); // dragged to a quarter
    EXPECT_EQ(player->margins(), (PlayerMargin{.top = 0, .left = 0.25, .bottom = 0, .right = 0.25}));
    EXPECT_DOUBLE_EQ(control<ScrollableSlider>("marginSlider4")->doubleValue(), 0.25);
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
