// The document window's preview (960 × 540 drawable pixels) of a 1920 × 1080 player with 8 layers (a
// video base with a new 1080p picture every refresh under seven still overlays in boxes), drawn as
// the preview draws it: the manager's tree pulled and advanced, then the scene renderer with the
// canvas's boxes and selection over the picture, into an offscreen target on this machine's GL (EGL). Prints
// the frames drawn per second, the CPU time per frame and what 60 Hz costs of one core; then, while one box
// is dragged, how many refreshes pass between a pointer move and a frame showing the box where it was moved.
#include "SmokeSize.h"
#include "engine/SceneRenderer.h"
#include "engine/gl/EglContext.h"
#include "engine/gl/GlImageExecutor.h"
#include "engine/gl/GlOffscreenTarget.h"
#include "engine/image/PixelBuffer.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "engine/playback/LayerMedia.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Composition.h"
#include "model/Slide.h"
#include "support/ManualMainQueue.h"
#include "ui/canvas/CanvasEditor.h"
#include "ui/canvas/PreviewEditingItems.h"

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

namespace tandrel {
namespace {

// The player's pictures are 1080p; the preview pane draws them at its own size.
constexpr int width = 1920, height = 1080;
constexpr int previewWidth = 960, previewHeight = 540;
constexpr int overlays = 7;

// A live input of one shade: a still hands out its picture once, the video a new one when told.
class ShadeInput final : public FrameSource {
public:
    ShadeInput(std::uint8_t shade, int width, int height) : shade_(shade), width_(width), height_(height) {}
    bool newPicture = true;

protected:
    std::optional<Frame> aquireNextFrame(double) override {
        if (!newPicture)
            return std::nullopt;
        newPicture = false;
        std::vector<std::uint8_t> bytes(std::size_t(width_) * std::size_t(height_) * 4, shade_++);
        Frame frame;
        frame.image = ImageRecipe::pixels(PixelBuffer::rgba8(width_, height_, std::move(bytes)));
        return frame;
    }

private:
    std::uint8_t shade_;
    int width_;
    int height_;
};

class OffscreenView final : public SceneRenderTarget {
public:
    OffscreenView() : target_(previewWidth, previewHeight) {}
    std::optional<RenderDestination> currentDrawable() override { return target_.destination(); }
    double backingScaleFactor() const override { return 1; }
    bool isDarkAppearance() const override { return true; }
    void setNeedsDisplay() override {}
    void setWantsExtendedDynamicRange(bool) override {}
    void present() override { glFinish(); }

private:
    GlOffscreenTarget target_;
};

// The preview's delegate for the drag: the boxes of the manager, the first overlay selected.
class DragDelegate final : public CanvasEditingDelegate {
public:
    explicit DragDelegate(std::shared_ptr<PlaybackManager> manager) : manager_(std::move(manager)) {}
    EditingItems editableItems() override { return previewEditingItems(manager_); }
    EditingItems selectedItems() override { return {editableItems().front()}; }
    void setSelectedItems(const EditingItems&) override {}
    bool showsPlayerView() const override { return true; }
    std::shared_ptr<UndoManager> undoManager() override { return nullptr; }
    void showLayerInspector() override {}

private:
    std::shared_ptr<PlaybackManager> manager_;
};

struct Preview {
    FakeMainThread main;
    std::map<std::string, std::shared_ptr<ShadeInput>> inputs;
    std::shared_ptr<PlaybackManager> manager;
    double now = 1;

    Preview() {
        LayerMedia::setLiveSourceFactory([this](const MediaKey& key) -> std::shared_ptr<FrameSource> {
            return inputs.at(std::get<MediaKey::VideoNDI>(key.value()).sourceName);
        });
        CompositionState initial;
        initial.items = OrderedSet<ItemID>{ItemID{.slide = std::string("S")}};
        auto composition = Composition::make(nullptr, {}, initial);
        composition->slide("S")->insertBaseLayer(std::string("B"), live("base", width, height), 0, nullptr);
        for (int index = 0; index < overlays; ++index) {
            LayerState still = live("still" + std::to_string(index), 640, 360);
            still.layout = LayerLayout::rectBox;
            still.rectBox = LayerRect{-0.3, -1.6 + 0.45 * index, 0.3, -1.3 + 0.45 * index};
            composition->insertOverlayLayer("I" + std::to_string(index), still, std::size_t(index), nullptr);
        }
        manager = PlaybackManager::make(composition, 0);
        manager->setSceneRect({0, 0, previewWidth, previewHeight});
        manager->setForcedAspectRatio(16.0 / 9.0);
        main.queue.drain();
    }
    ~Preview() { LayerMedia::setLiveSourceFactory({}); }

    LayerState live(const std::string& name, int pictureWidth, int pictureHeight) {
        inputs[name] =
            std::make_shared<ShadeInput>(std::uint8_t(inputs.size() * 30), pictureWidth, pictureHeight);
        return LayerState{
            .visibleOn = IdentifierMap<bool>{{"S", true}}, .kind = LayerKind::videoNDI, .media = name};
    }

    // One refresh as the preview's view makes it; whether the tree handed out a new frame.
    bool refresh(SceneRenderer& renderer) {
        now += 1.0 / 60;
        main.queue.runOneTurn();
        const auto& tree = manager->compositionFrameSource();
        const bool fresh = tree->aquireFrame(now);
        renderer.setFrame(tree->currentFrame());
        tree->advance(now);
        renderer.draw();
        return fresh;
    }
};

double cpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

} // namespace
} // namespace tandrel

int main() {
    using namespace tandrel;
    auto context = EglContext::create();
    if (!context) {
        std::printf("no EGL device: nothing measured\n");
        return 0;
    }
    GlImageExecutor executor;
    OffscreenView view;
    SceneRenderer renderer(view, executor);
    Preview preview;
    DragDelegate delegate(preview.manager);
    CanvasEditor editor(delegate);
    editor.editingInfoDidChange = [&](const SceneRenderer::EditingInfo& info) {
        renderer.setEditingInfo(info);
    };
    editor.pointerEntered({0, 0});
    editor.selectionDidChange();
    auto& base = preview.inputs.at("base");

    for (int warmUp = 0; warmUp < bench::smokeSize(3, 1); ++warmUp) {
        base->newPicture = true;
        preview.refresh(renderer);
    }
    const int frames = bench::smokeSize(60, 3);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    for (int frame = 0; frame < frames; ++frame) {
        base->newPicture = true;
        preview.refresh(renderer);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpuPerFrame = (cpuSeconds() - cpuStart) / frames;
    std::printf(
        "preview (%d x %d) of a 1920 x 1080 player, 8 layers (video base, %d stills in boxes), selection "
        "drawn:\n  %.1f frames drawn per second, %.2f ms CPU per frame (%.0f %% of one core at 60 Hz)\n",
        previewWidth, previewHeight, overlays, frames / wall, cpuPerFrame * 1000, cpuPerFrame * 60 * 100);

    // A drag of the first box: each pointer move, then refreshes until one shows the moved box.
    const Rect start = delegate.selectedItems().front()->layoutRect();
    editor.pointerMoved({start.midX(), start.midY()}, false);
    editor.pressed({start.midX(), start.midY()}, {});
    editor.dragBegan();
    int most = 0, total = 0;
    const int moves = bench::smokeSize(30, 3);
    for (int move = 1; move <= moves; ++move) {
        editor.dragChanged(4.0 * move, 2.0 * move);
        const auto item = delegate.selectedItems().front();
        int refreshes = 0;
        bool shown = false;
        while (!shown && refreshes < 10) {
            ++refreshes;
            shown = preview.refresh(renderer) && item->layoutRect().minX() == start.minX() + 4.0 * move;
        }
        most = std::max(most, refreshes);
        total += refreshes;
    }
    editor.dragEnded();
    std::printf(
        "  a dragged box shows in the next frame drawn after a pointer move: %.2f refreshes on average, "
        "at most %d (1 = the next refresh)\n",
        double(total) / moves, most);
    return 0;
}
