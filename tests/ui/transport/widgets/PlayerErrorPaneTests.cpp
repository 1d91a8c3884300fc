// The error pane of a player: a group's pane lists each failing player's failures, Retry asks
// every player of the group to continue loading, the controller's own failures of the layers show
// beside them, and the popover closes once the failures are gone.

#include "ui/transport/PlayerErrorPane.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/SceneFixture.h"
#include "support/widgets/WidgetTestApplication.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <set>

namespace tandrel {
namespace {

class PlayerErrorPaneTest : public SceneFixture {
protected:
    PlayerErrorPaneTest() {
        widgetTestApplication();
        left = addPlayer("Left");
        right = addPlayer("Right");
        settle();
    }

    static void fail(Player& player, std::vector<std::string> failures) {
        GScreenData screen{"screen@node", "screen", player.name(), {}};
        screen.info.loadFailures = std::move(failures);
        player.setSkipNextEphemeralStateUpdate(false);
        player.applyEphemeralState(screen);
    }

    // Each player once, however often its push was repeated.
    std::set<std::string> playersAskedToContinue() const {
        std::set<std::string> asked;
        for (const auto& batch : directory->batches)
            for (const auto& push : batch.pushes)
                if (push.state.run && push.state.run->contains("/continueLoading"))
                    asked.insert(push.player);
        return asked;
    }

    std::shared_ptr<Player> left;
    std::shared_ptr<Player> right;
};

TEST_F(PlayerErrorPaneTest, AGroupsPaneListsEveryFailureRetriesEveryPlayerAndClosesWhenTheyClear) {
    fail(*left, {"clip.mov"});
    fail(*right, {"still.png"});
    auto* pane = showPlayerErrorPopover(mainGroup(), QPoint(10, 10));
    ASSERT_NE(pane, nullptr);
    QPointer<QWidget> popover = pane->window();
    EXPECT_TRUE(popover->isVisible());
    const QString text = pane->errorLabel()->text();
    EXPECT_TRUE(text.contains("Left failed to load: \n  clip.mov")) << text.toStdString();
    EXPECT_TRUE(text.contains("Right failed to load: \n  still.png")) << text.toStdString();

    QTest::mouseClick(pane->retryButton(), Qt::LeftButton);
    main.queue.drain();
    main.clock.advance(Seconds(1));
    main.queue.drain();
    EXPECT_EQ(playersAskedToContinue(), (std::set<std::string>{left->identifier(), right->identifier()}));
    EXPECT_TRUE(popover->isVisible()) << "the pane waits for the players to report";

    fail(*left, {});
    EXPECT_TRUE(popover->isVisible());
    fail(*right, {});
    EXPECT_FALSE(popover && popover->isVisible());
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull()) << "the closed popover is deleted";
}

// The controller learns of its own failures (a file missing from the package, a picture that does
// not decode) before any player reports: the pane tells them as soon as they are known.
TEST_F(PlayerErrorPaneTest, TheLayersOwnFailureShowsAsSoonAsTheControllerKnowsItAndKeepsThePaneOpen) {
    auto composition = mainGroup()->composition();
    ASSERT_TRUE(composition->insertOverlayLayer(
        "O", LayerState{.name = "Logo", .kind = LayerKind::imageFile, .media = "logo.png"}, 0, nullptr));
    auto layer = composition->overlayLayers().at("O");
    fail(*left, {"clip.mov"});
    auto* pane = showPlayerErrorPopover(left, QPoint(10, 10));
    ASSERT_NE(pane, nullptr);
    QPointer<QWidget> popover = pane->window();

    layer->setUndecodable(std::filesystem::path("/show/Media/logo.png"), "The picture could not be decoded.");
    QString text = pane->errorLabel()->text();
    EXPECT_TRUE(text.contains("Left failed to load: \n  clip.mov")) << text.toStdString();
    EXPECT_TRUE(text.contains("Logo: The picture could not be decoded.")) << text.toStdString();

    fail(*left, {});
    ASSERT_TRUE(popover && popover->isVisible()) << "the layer's failure stays";
    EXPECT_EQ(pane->errorLabel()->text(), "Logo: The picture could not be decoded.");
    layer->clearLoadError();
    EXPECT_FALSE(popover && popover->isVisible());
}

TEST_F(PlayerErrorPaneTest, WithoutPlayerOrFailureNothingShowsAndRetryDoesNothing) {
    EXPECT_EQ(showPlayerErrorPopover(left, QPoint()), nullptr);
    PlayerErrorPane pane;
    EXPECT_TRUE(pane.errorLabel()->text().isEmpty());
    QTest::mouseClick(pane.retryButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(playersAskedToContinue().empty());
}

} // namespace
} // namespace tandrel
