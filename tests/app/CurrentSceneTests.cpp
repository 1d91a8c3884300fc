// The current scene moves the player directory and the media server: an effective change stops the
// directory, points it and the scene at each other, starts it again, serves the new scene's media
// and announces the change once; no change does nothing at all.
#include "app/CurrentScene.h"
#include "model/Scene.h"
#include "support/RecordingPlayerDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel {
namespace {

// Records the calls of both collaborators in one log, in order.
struct Recorder final : SceneDirectory, SceneMediaServer {
    // One log shared by the directory and the media server, so the test checks the order of calls
    // across both collaborators, not only within each.
    std::vector<std::string> log;
    // A single directory object that directory() hands out every time, so a test can check which
    // scene holds it.
    std::shared_ptr<RecordingPlayerDirectory> playerDirectory = std::make_shared<RecordingPlayerDirectory>();
    // The last scene the directory was pointed at, kept to check a takeover ends on the second
    // scene.
    std::shared_ptr<Scene> directoryScene;

    // Names a scene by its one-based place in `known`: `second` gives "scene2", and a null or
    // unknown scene gives "none".
    static std::string name(const std::shared_ptr<Scene>& scene,
                            const std::vector<std::shared_ptr<Scene>>& known) {
        for (std::size_t at = 0; at < known.size(); ++at)
            if (known[at] == scene)
                return "scene" + std::to_string(at + 1);
        return "none";
    }
    // Filled in SetUp before any call, so the log carries readable names.
    std::vector<std::shared_ptr<Scene>> known;

    void stop() override { log.push_back("stop"); }
    void setScene(const std::shared_ptr<Scene>& scene) override {
        directoryScene = scene;
        log.push_back("directory " + name(scene, known));
    }
    void start() override { log.push_back("start"); }
    std::shared_ptr<PlayerDirectory> directory() override { return playerDirectory; }
    void serve(const std::shared_ptr<Scene>& scene) override { log.push_back("media " + name(scene, known)); }
};

class CurrentSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.known = {first, second};
        // The announcement is logged into the same list, so the tests show it comes last, after
        // the media server; it must carry no object.
        observer = ScopedObserver(
            std::string(CurrentScene::didChangeNotification), nullptr,
            [this](const Notification& note) {
                EXPECT_EQ(note.object, nullptr);
                recorder.log.push_back("posted");
            },
            center);
    }
    // Scene::current is global, so it is reset after each test to keep tests independent.
    void TearDown() override { Scene::setCurrent(nullptr); }

    NotificationCenter center;
    Recorder recorder;
    std::shared_ptr<Scene> first = Scene::make(nullptr);
    std::shared_ptr<Scene> second = Scene::make(nullptr);
    // Declared after the recorder and the center it holds references to, so both are built before
    // it.
    CurrentScene current{recorder, recorder, center};
    ScopedObserver observer;
};

TEST_F(CurrentSceneTest, AChangeRetargetsTheDirectoryAndTheMediaServerThenAnnouncesIt) {
    current.setScene(first);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"stop", "directory scene1", "start", "media scene1", "posted"}));
    EXPECT_EQ(current.scene(), first);
    EXPECT_EQ(Scene::current(), first);
    EXPECT_EQ(first->playerDirectory(), recorder.playerDirectory);
}

// Nothing to nothing and the same scene twice skip every step, including the announcement.
TEST_F(CurrentSceneTest, TheSameSceneOrNoneAfterNoneChangesNothing) {
    current.setScene(nullptr);
    EXPECT_TRUE(recorder.log.empty());
    current.setScene(first);
    recorder.log.clear();
    current.setScene(first);
    EXPECT_TRUE(recorder.log.empty());
}

// Going offline still runs the full sequence with "none", and the old scene loses its directory.
TEST_F(CurrentSceneTest, NoneStopsAndRestartsTheDirectoryWithoutASceneAndRebindsTheMediaServer) {
    current.setScene(first);
    recorder.log.clear();
    current.setScene(nullptr);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"stop", "directory none", "start", "media none", "posted"}));
    EXPECT_EQ(first->playerDirectory(), nullptr);
    EXPECT_EQ(Scene::current(), nullptr);
}

// The first scene gives the directory up while the second takes it, and the directory ends
// pointing at the second.
TEST_F(CurrentSceneTest, ASecondDocumentTakesTheDirectoryAndTheMediaServerOver) {
    current.setScene(first);
    recorder.log.clear();
    current.setScene(second);
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"stop", "directory scene2", "start", "media scene2", "posted"}));
    EXPECT_EQ(first->playerDirectory(), nullptr);
    EXPECT_EQ(second->playerDirectory(), recorder.playerDirectory);
    EXPECT_EQ(recorder.directoryScene, second);
}

} // namespace
} // namespace tandrel
