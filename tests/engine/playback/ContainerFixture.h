#pragma once
// Playback tests over a real media container: the staging area and a media folder lie in a fresh
// temporary folder, images and clips are written there, and the composition finds them through
// the container as a document's would.

#include "PlaybackFixture.h"

#include "engine/FrameSource.h"
#include "engine/image/ImageNode.h"
#include "media/MediaContainer.h"
#include "media/MediaContainerResolver.h"
#include "support/Eventually.h"
#include "support/StagingAreaFixture.h"

#include <QColor>
#include <QImage>

namespace tandrel::test {

// The colour of the first pixel of the picture a still's source shows; none while it shows none.
inline std::optional<QRgb> shownColour(FrameSource& source) {
    source.aquireFrame(0);
    const auto& frame = source.currentFrame();
    if (!frame || !frame->image || !frame->image->node().pixels)
        return std::nullopt;
    const auto* rgba = static_cast<const std::uint8_t*>(frame->image->node().pixels->data());
    return qRgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

class ContainerPlaybackTest : public StagingAreaFixture {
protected:
    ContainerPlaybackTest() {
        std::filesystem::create_directories(root.path() / "Media");
        container = MediaContainer::make(root.path() / "Media", MediaContainer::CachePolicy::temporary);
        scene->undoManager = std::make_shared<UndoManager>();
    }

    std::shared_ptr<Composition> makeComposition(const CompositionState& state) {
        return Composition::make(std::make_shared<MediaContainerResolver>(container), scene, state);
    }
    // A picture in the media folder.
    void writeImage(const std::string& name, const QImage& image) {
        ASSERT_TRUE(image.save(QString::fromStdString((root.path() / "Media" / name).string()), "PNG"));
    }
    // A still of one colour in the media folder.
    void writeImage(const std::string& name, QColor colour, int width = 64, int height = 36) {
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(colour);
        writeImage(name, image);
    }
    // The container's work queues answer from their own threads, through the main queue.
    template <class Condition> bool runMainUntil(Condition condition) {
        return eventually(mainThread.queue, condition);
    }

    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<MediaContainer> container;
};

} // namespace tandrel::test
