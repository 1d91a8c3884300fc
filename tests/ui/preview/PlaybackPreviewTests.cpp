/*
 * Drives a PlaybackPreview against a real Scene whose front group holds two players. The
 * compositor given to setCompositor becomes the preview's manager and follows only its selected
 * player's playing and mute state, re-read on that player's dataDidChangeNotification. A replaced
 * compositor is frozen and no longer follows its player, and clearing the compositor leaves an
 * unfrozen stand-alone manager with no aspect ratio. The view's picture is letterboxed to the
 * settings' aspect ratio for the chosen view.
 */
#include "ui/preview/PlaybackPreview.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/NotificationCenter.h"
#include "model/records/PlayerData.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/preview/PreviewView.h"

namespace tandrel {
namespace {

// Members initialise in declaration order, so the resolver exists before Scene::make uses it, and
// the application exists before the preview widget.
class PlaybackPreviewTest : public StagingAreaFixture {
protected:
    // The body runs after every member is built, so the scene is ready; the two players make
    // player(0) and player(1) valid.
    PlaybackPreviewTest() {
        scene->insertPlayer(PlayerData{}, scene->groups().front(), false, nullptr);
        scene->insertPlayer(PlayerData{}, scene->groups().front(), false, nullptr);
    }
    // at() throws for an index past the inserted players rather than reading past the end.
    std::shared_ptr<PlayerItem> player(std::size_t index) const {
        return scene->groups().front()->players().at(index);
    }

    QApplication& application = widgetTestApplication(); // before any widget
    std::shared_ptr<MediaResolver> resolver =
        std::make_shared<MediaContainerResolver>(MediaContainer::shared());
    std::shared_ptr<Scene> scene = Scene::make(resolver);
    PlaybackPreview preview;
};

TEST_F(PlaybackPreviewTest, PausingTheSelectedPlayerFreezesThePreviewAnotherPlayerDoesNotReachIt) {
    auto compositor = Compositor::make(player(0), resolver);
    preview.setCompositor(compositor);
    EXPECT_EQ(preview.manager(), compositor);
    EXPECT_FALSE(compositor->isFrozen());

    // A paused selected player freezes the compositor, and playing again unfreezes it.
    player(0)->setIsPlaying(false);
    EXPECT_TRUE(compositor->isFrozen());
    player(0)->setIsPlaying(true);
    EXPECT_FALSE(compositor->isFrozen());

    // Held by hand: only a change of the selected player re-applies the settings.
    compositor->setFrozen(true);
    // A notification about the other player leaves the hand-set freeze in place; the one for the
    // selected player recomputes frozen from its playing state, which is false here.
    NotificationCenter::defaultCenter().post(PlayerItem::dataDidChangeNotification, player(1).get());
    EXPECT_TRUE(compositor->isFrozen());
    NotificationCenter::defaultCenter().post(PlayerItem::dataDidChangeNotification, player(0).get());
    EXPECT_FALSE(compositor->isFrozen());

    // Mute is copied across on the same path as freezing.
    player(0)->setMute(true);
    EXPECT_TRUE(compositor->mute());
}

TEST_F(PlaybackPreviewTest, AReplacedCompositorIsFrozenAndNoCompositorShowsAStandAloneManager) {
    auto first = Compositor::make(player(0), resolver);
    preview.setCompositor(first);
    auto second = Compositor::make(player(1), resolver);
    preview.setCompositor(second);
    EXPECT_TRUE(first->isFrozen());
    EXPECT_FALSE(second->isFrozen());

    player(0)->setIsPlaying(true); // the replaced one is no longer followed
    EXPECT_TRUE(first->isFrozen());

    // Without a compositor, the settings have no aspect ratio and the previous compositor is
    // frozen.
    preview.setCompositor(nullptr);
    EXPECT_TRUE(second->isFrozen());
    ASSERT_NE(preview.manager(), nullptr);
    EXPECT_FALSE(preview.manager()->isFrozen());
    EXPECT_EQ(preview.settings().aspectRatio, std::nullopt);
}

TEST_F(PlaybackPreviewTest, ThePictureIsLetterboxedToTheChosenViewsAspect) {
    // Left and right margins of 0.25 each leave half the canvas width inside the margin box.
    player(0)->setMargins({.top = 0, .left = 0.25, .bottom = 0, .right = 0.25});
    player(0)->modifyData([](PlayerData& data) { data.layout = CanvasLayout::marginBox; });
    auto compositor = Compositor::make(player(0), resolver);
    preview.setCompositor(compositor);
    preview.view().resize(800, 450);

    const double whole = compositor->canvasAspect(false);
    EXPECT_EQ(preview.settings().aspectRatio, whole);
    EXPECT_EQ(compositor->forcedAspectRatio(), whole);
    // The picture rectangle has integer sides, so its ratio is only checked to within 0.02.
    EXPECT_NEAR(double(preview.view().pictureRect().width()) / preview.view().pictureRect().height(), whole,
                0.02);

    preview.selectView(1);
    EXPECT_EQ(preview.currentView(), Compositor::View::slide);
    // Halving the width halves the ratio: a 16:9 whole canvas would give 8:9 here.
    EXPECT_EQ(preview.settings().aspectRatio, whole / 2)
        << "the slide view shows the area inside the margins";
    // The narrower picture is bounded by the pane's height, so the bars fall at the sides.
    EXPECT_EQ(preview.view().pictureRect().height(), 450);
    // The slide view uses neutral player info, so the margins are zero.
    EXPECT_EQ(compositor->playerInfo().margins, PlayerMargin{});

    preview.selectView(2);
    EXPECT_EQ(preview.currentView(), Compositor::View::player);
    EXPECT_EQ(compositor->playerInfo().margins.left, 0.25);
}

} // namespace
} // namespace tandrel
