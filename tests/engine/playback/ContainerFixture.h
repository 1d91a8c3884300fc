#pragma once
// Playback tests over a real media container: the staging area and a media folder lie in a fresh
// temporary folder, images and clips are written there, and the composition finds them through
// the container as a document's would.

#include "PlaybackFixture.h"
#include "VideoClips.h"

#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "media/RemoteMediaBase.h"
#include "media/StagingArea.h"
#include "media/TemporaryFolder.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <thread>

namespace tandrel::test {

class ContainerPlaybackTest : public ::testing::Test {
protected:
    ContainerPlaybackTest() {
        setStagingArea(root.path() / "Tandrel");
        setRemoteMediaSettingsProvider(nullptr);
        std::filesystem::create_directories(root.path() / "Media");
        container = MediaContainer::make(root.path() / "Media", MediaContainer::CachePolicy::temporary);
        scene->undoManager = std::make_shared<UndoManager>();
    }
    ~ContainerPlaybackTest() override { setRemoteMediaSettingsProvider(nullptr); }

    std::shared_ptr<Composition> makeComposition(const CompositionState& state) {
        return Composition::make(std::make_shared<MediaContainerResolver>(container), scene, state);
    }
    // A still of one colour in the media folder.
    void writeImage(const std::string& name, QColor colour, int width = 64, int height = 36) {
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((root.path() / "Media" / name).string()), "PNG"));
    }
    void copyClip(const std::string& name, double seconds) {
        std::filesystem::copy_file(videoClip(seconds), root.path() / "Media" / name);
    }
    // Runs the main queue until `condition` holds: the container's work queues answer from their
    // own threads. Bounded.
    template <class Condition> bool runMainUntil(Condition condition) {
        using namespace std::chrono_literals;
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < deadline;) {
            main.queue.drain();
            if (condition())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    }

    TemporaryFolder root;
    FakeMainThread main;
    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<MediaContainer> container;
};

} // namespace tandrel::test
