#pragma once
// What the playback tests share: a composition over a fake media store with a document undo
// manager, sources whose frames and settings the test controls, and a video queue that records
// what the layer source queues.

#include "engine/FrameSource.h"
#include "engine/playback/VideoQueueSource.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/ModelFakes.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"
#include "support/VideoClips.h"
#include "support/playback/VideoFacts.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel::test {

// A frame of one colour, unbounded.
inline Frame colourFrame(Color colour) {
    Frame frame;
    frame.image = ImageRecipe::constantColor(colour);
    return frame;
}

// Hands out the frames the test pushes, one per pull, and records what its owner sets.
class TestSource : public FrameSource {
public:
    void push(Frame frame) { pending.push_back(std::move(frame)); }
    void seek(double seconds) override { seeks.push_back(seconds); }
    std::optional<double> duration() const override { return length; }
    bool isReady() const override { return ready; }

    std::vector<Frame> pending;
    std::size_t handedOut = 0;
    std::vector<double> seeks;
    std::optional<double> length;
    bool ready = true;
    int pulls = 0;

protected:
    std::optional<Frame> aquireNextFrame(double) override;
};

// A video queue that only records its items; the test tells it when its media ends.
class FakeVideoQueue final : public VideoQueueSource {
public:
    explicit FakeVideoQueue(Item first) { items.push_back(std::move(first)); }

    std::size_t itemCount() const override { return items.size(); }
    Item lastItem() const override { return items.empty() ? nullptr : items.back(); }
    Item currentItem() const override { return items.empty() ? nullptr : items.front(); }
    void insert(Item item) override { items.push_back(std::move(item)); }
    void removeItemsAfterCurrent() override { items.resize(std::min<std::size_t>(items.size(), 1)); }
    double queuedDuration() const override {
        double sum = 0;
        for (std::size_t i = 1; i < items.size(); ++i)
            sum += itemDuration(items[i]).value_or(0);
        return sum;
    }
    std::optional<double> duration() const override {
        return items.empty() ? std::nullopt : itemDuration(items.front());
    }
    void seek(double seconds) override { seeks.push_back(seconds); }
    void reachEnd() {
        if (auto owner = delegate.lock())
            owner->frameSourceDidReachEnd(*this);
    }

    std::vector<Item> items;
    std::vector<double> seeks;
    // The host time of each pull.
    std::vector<double> pulledAt;

protected:
    std::optional<Frame> aquireNextFrame(double hostTime) override {
        pulledAt.push_back(hostTime);
        return std::nullopt;
    }
};

// A clip of `seconds` at 25 frames a second, 64 × 36 pixels, made once per test program; none
// without ffmpeg.
inline std::optional<std::filesystem::path> testClip(int seconds) {
    return sharedClip("clip-" + std::to_string(seconds) + ".mov",
                      "testsrc=duration=" + std::to_string(seconds) + ":size=64x36:rate=25");
}

class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() {
        scene->undoManager = undo;
        CompositionState initial;
        initial.items =
            OrderedSet<ItemID>{ItemID{.slide = std::string("S1")}, ItemID{.slide = std::string("S2")}};
        composition = Composition::make(media, scene, initial);
    }

    std::shared_ptr<Slide> slide(const std::string& identifier) const {
        return composition->slide(identifier);
    }
    std::shared_ptr<Layer> addBase(const std::string& slideIdentifier, const std::string& identifier,
                                   const LayerState& state = {}) {
        return slide(slideIdentifier)
            ->insertBaseLayer(identifier, state, slide(slideIdentifier)->baseLayers().size(), nullptr);
    }
    std::shared_ptr<Layer> addOverlay(const std::string& identifier, const LayerState& state = {}) {
        composition->insertOverlayLayer(identifier, state, composition->overlayLayers().size(), nullptr);
        return composition->overlayLayers().at(identifier);
    }

    // The layers' video facts, read as playing them reads them (see VideoFacts.h).
    void readVideoFacts() { EXPECT_TRUE(test::readVideoFacts(*composition, main.queue)); }

    FakeMainThread main;
    std::shared_ptr<FakeMediaResolver> media = std::make_shared<FakeMediaResolver>();
    std::shared_ptr<FakeScene> scene = std::make_shared<FakeScene>();
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<Composition> composition;
};

} // namespace tandrel::test
