// A whole show played by its playback managers and rendered at chosen fake-clock times: a scene of
// two groups, the first playing a still, a video and a slide under a keyed overlay through slide
// changes and a cue, the second a stream that fails, is reloaded with growing pauses and plays once
// it can be read.

#include "PictureFixture.h"

#include "engine/av/VideoPicture.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/PlaybackManager.h"
#include "engine/playback/VideoFixtures.h"
#include "model/Cue.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/SystemLog.h"

namespace tandrel::test {
namespace {

// The index of the counter clip's picture the tree's video base shows; -1 without one.
int shownCounterIndex(FrameSourcePlayer& tree) {
    const std::optional<Frame>& shown = tree.base()->base()->currentFrame();
    if (!shown || !shown->image || shown->image->node().kind != ImageNodeKind::video)
        return -1;
    const av::VideoPicture& video = *shown->image->node().video;
    return frameIndexOfLuma(video.sample(0, video.width / 2, video.height / 2));
}

class WholeShowTest : public WholePictureTest {
protected:
    void SetUp() override {
        WholePictureTest::SetUp();
        if (IsSkipped())
            return;
        sideRendering = PlayerRendering::make(mainThread);
        previousSink = setLogSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override {
        if (!sideRendering)
            return;
        setLogSink(previousSink);
        // The scene's deferred work runs here, so the next test sees its own posted.
        sideRendering.reset();
        rendering.reset();
        mainThread.queue.drain();
    }
    // Puts the slides named first in the group's composition, in order (a new group's own first
    // slide, where the edition makes one, stays after them).
    static void makeSlides(PlayerGroup& group, std::initializer_list<const char*> identifiers) {
        std::size_t position = 0;
        for (const char* identifier : identifiers)
            group.composition()->insertSlide(identifier, SlideState{}, position++, nullptr);
    }
    std::shared_ptr<PlaybackManager> managerFor(PlayerGroup& group, int tag) {
        auto manager = PlaybackManager::make(group.composition(), tag);
        manager->setSceneRect({0, 0, 64, 36});
        return manager;
    }
    std::size_t stallsLogged() const {
        return std::size_t(std::count_if(logLines.begin(), logLines.end(), [](const std::string& line) {
            return line.find(".playback: AV Queue Pipeline Stalled, reloading its layer") !=
                   std::string::npos;
        }));
    }

    std::unique_ptr<PlayerRendering> sideRendering;
    LogSink previousSink;
    std::vector<std::string> logLines;
};

TEST_F(WholeShowTest, TwoGroupsPlayThroughSlidesACueAndAStalledStream) {
    const std::filesystem::path media = root.path() / "Media";
    std::filesystem::copy_file(videoFixture("counter25.mp4"), media / "counter.mp4");
    writeImage("red.png", QColor(255, 0, 0));
    writeImage("blue.png", QColor(0, 0, 255));
    writeKeyedHalf("keyed.png");
    loadImages({"red.png", "blue.png", "keyed.png"});

    auto scene = Scene::make(std::make_shared<MediaContainerResolver>(container));
    auto stage = scene->groups().front();
    auto side = scene->groups()[scene->addGroup("Side", 1, true, nullptr)];
    makeSlides(*stage, {"S1", "S2", "S3"});
    auto stageComposition = stage->composition();
    stageComposition->slide("S1")->insertBaseLayer(std::string("R"), still("red.png"), 0, nullptr);
    stageComposition->slide("S2")->insertBaseLayer(
        std::string("V"), LayerState{.kind = LayerKind::videoFile, .media = "counter.mp4"}, 0, nullptr);
    stageComposition->slide("S3")->insertBaseLayer(std::string("B"), still("blue.png"), 0, nullptr);
    LayerState key = still("keyed.png");
    key.transparent = LayerTransparency::chromaKeyGreen;
    key.visibleOn = IdentifierMap<bool>{{"S3", true}};
    stageComposition->insertOverlayLayer("K", key, 0, nullptr);
    auto cue = scene->insertCue("C1", "Finale", 0, true, nullptr);
    stageComposition->insertCueMark("C1", CueMarkState{}, 2, nullptr); // S1, S2, C1, S3

    // The side group's stream is not there yet.
    makeSlides(*side, {"T1"});
    const std::filesystem::path late = root.path() / "late.mp4";
    side->composition()->slide("T1")->insertBaseLayer(
        std::string("L"), LayerState{.kind = LayerKind::videoStream, .media = "file://" + late.string()}, 0,
        nullptr);

    auto stageManager = managerFor(*stage, 0);
    stage->setPreviewPlayback(stageManager);

    // The stage: a still, the video after a slide change, the keyed slide after the cue.
    rendering->show(stageManager);
    EXPECT_TRUE(near(rendering->renderAt(0.1).at(8, 18), {1, 0, 0, 1}));
    stageManager->goToSlide(2, std::nullopt);
    rendering->renderAt(0.5);
    const int early = shownCounterIndex(rendering->player());
    RenderedPicture video = rendering->renderAt(1.5);
    const int later = shownCounterIndex(rendering->player());
    ASSERT_GE(early, 0);
    EXPECT_NEAR(later - early, 25, 2); // a second of pictures
    const double level = 2.0 * later / 219;
    EXPECT_TRUE(near(video.at(24, 18), {level, level, level, 1}, 0.003));

    scene->goToCue(*cue);
    EXPECT_EQ(stageManager->currentSlide(), stageComposition->slide("S3"));
    RenderedPicture keyedSlide = rendering->renderAt(1.7);
    EXPECT_TRUE(near(keyedSlide.at(8, 18), {0, 0, 1, 1}));  // the base through the keyed-out half
    EXPECT_TRUE(near(keyedSlide.at(56, 18), {1, 0, 1, 1})); // the key's kept half
    const auto stageTree = stageManager->compositionFrameSource();

    // The side: the stream fails, the manager reloads at once, then after a pause; the stream
    // is there by then and plays.
    auto sideManager = managerFor(*side, 1);
    sideRendering->show(sideManager);
    RenderedPicture failing = sideRendering->renderAt(0.3);
    EXPECT_TRUE(near(failing.at(32, 18), {0, 0, 0, 1}));
    EXPECT_GE(stallsLogged(), 1u);
    std::filesystem::copy_file(videoFixture("counter25.mp4"), late);
    RenderedPicture recovered = sideRendering->renderAt(1.8);
    const int index = shownCounterIndex(sideRendering->player());
    EXPECT_GE(index, 0);
    const double grey = 2.0 * index / 219;
    EXPECT_TRUE(near(recovered.at(32, 18), {grey, grey, grey, 1}, 0.003));
    EXPECT_EQ(stallsLogged(), 2u);                                // at once, then after a pause of a second
    EXPECT_EQ(stageManager->compositionFrameSource(), stageTree); // only the stalled group reloaded
}

} // namespace
} // namespace tandrel::test
