/*
 * Keeps one live frame source per row in view, keyed by the address of the layer or slide it
 * shows, and renders a fresh picture for each whenever the display link refreshes.
 * setVisibleLayers and setVisibleSlides rebuild that map and reuse the entries of rows still in
 * view, so their sources and last pictures carry over. Every change ends in updateTicking, which
 * puts the ticker on the link only while a renderer, a link and a live row all exist. The ticker
 * forwards each refresh to refresh(), which calls changed_ once if anything was rendered, and a
 * layer row without a live picture falls back to the media container's cached still.
 */
#include "ui/lists/RowThumbnails.h"

#include "engine/DisplayLink.h"
#include "engine/Frame.h"
#include "engine/playback/ThumbnailFrameSources.h"
#include "engine/qt/WindowDisplayLink.h"
#include "media/MediaContainer.h"
#include "media/MediaContainerSource.h"
#include "media/decoding/ThumbnailCache.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/QuitBegun.h"
#include "model/foundation/StartupWork.h"

#include <QWindow>

namespace tandrel {

// Holds its owner by reference; the owner's ticker_ keeps it alive.
class RowThumbnails::Ticker final : public DisplayLinkVSyncObserver {
public:
    explicit Ticker(RowThumbnails& owner) : owner_(owner) {}
    void displayLinkDidRefresh(DisplayLink& link) override { owner_.refresh(link.targetTime()); }

private:
    RowThumbnails& owner_;
};

RowThumbnails::RowThumbnails(std::function<void()> changed)
    : changed_(std::move(changed)), ticker_(std::make_unique<Ticker>(*this)), observing_(*ticker_) {
    // A null object means a new-thumbnails notification from any container triggers changed_, so
    // rows can repaint and image(Layer) can pick up the arrived still.
    newThumbnailsObserver_ = ScopedObserver(std::string(MediaContainer::newThumbnailsAvailableNotification),
                                            nullptr, [this](const Notification&) { changed_(); });
}

RowThumbnails::~RowThumbnails() {
    // Unsubscribes the ticker from the link before any member is torn down.
    setDisplayLink(nullptr);
}

void RowThumbnails::setRenderer(std::unique_ptr<ThumbnailRenderer> renderer) {
    renderer_ = std::move(renderer);
    updateTicking();
}

void RowThumbnails::showIn(QWidget& list) {
    // rendererTried_ limits the GL attempt to the first showing, even if that attempt yields no
    // renderer.
    if (!rendererTried_) {
        rendererTried_ = true;
        // The GL driver's load is start-up work that can wait: until then the rows show stills.
        if (!renderer_)
            makingRenderer_ = startupWork::defer([this] {
                // Checked again because setRenderer may have supplied one before the deferred work
                // ran; a null result from makeGlThumbnailRenderer leaves ticking off.
                if (!renderer_)
                    setRenderer(makeGlThumbnailRenderer());
            });
    }
    // A window with no native handle yet gets no link, so nothing ticks.
    QWindow* handle = list.window()->windowHandle();
    setDisplayLink(handle ? &windowDisplayLink(*handle) : nullptr);
}

void RowThumbnails::hide() {
    setDisplayLink(nullptr);
    setVisibleLayers({});
}

void RowThumbnails::setDisplayLink(DisplayLink* link) {
    link_ = link;
    updateTicking();
}

void RowThumbnails::setVisibleLayers(const std::vector<std::shared_ptr<Layer>>& layers) {
    // live_ is replaced wholesale, so it holds only the rows of the latest call, layers or slides;
    // any entry not listed here is dropped.
    std::map<const void*, Live> kept;
    for (const auto& layer : layers) {
        auto found = live_.find(layer.get());
        if (found != live_.end()) {
            // Moving the node keeps the existing source and its last picture; a layer listed twice
            // keeps its first entry, because emplace ignores the duplicate key.
            kept.insert(live_.extract(found));
            continue;
        }
        auto source = FrameSourceLayerThumbnail::make(layer);
        source->setCanvasInfo(
            CanvasInfo{.rect = {0, 0, double(liveSize.width()), double(liveSize.height())}});
        // The picture starts null, so image(Layer) shows the still until the first render.
        kept.emplace(layer.get(), Live{std::move(source), liveSize, {}});
    }
    live_ = std::move(kept);
    updateTicking();
}

void RowThumbnails::setVisibleSlides(const std::vector<std::shared_ptr<Slide>>& slides,
                                     const CanvasInfo& canvas) {
    // The size is the canvas rect truncated to ints, for example 99.6 by 56.0 becomes 99 by 56.
    const QSize size(int(canvas.rect.width), int(canvas.rect.height));
    std::map<const void*, Live> kept;
    for (const auto& slide : slides) {
        // Overlays shown per slide look the row's slide up in its canvas.
        CanvasInfo slideCanvas = canvas;
        slideCanvas.slideID = slide->identifier();
        auto found = live_.find(slide.get());
        if (found != live_.end()) {
            // A kept slide takes the new canvas and size without a new source; the cast relies on
            // slide entries coming from FrameSourceSlideThumbnail::make.
            auto& live = kept.insert(live_.extract(found)).position->second;
            std::static_pointer_cast<FrameSourceSlideThumbnail>(live.source)->setCanvasInfo(slideCanvas);
            live.size = size;
            continue;
        }
        kept.emplace(slide.get(), Live{FrameSourceSlideThumbnail::make(slide, slideCanvas), size, {}});
    }
    live_ = std::move(kept);
    updateTicking();
}

void RowThumbnails::updateTicking() {
    observing_.moveTo(renderer_ && !live_.empty() ? link_ : nullptr);
}

void RowThumbnails::refresh(double hostTime) {
    // Once the quit has begun rows keep the pictures they have: no GL work holds the end up.
    if (!renderer_ || quitBegun::has())
        return;
    bool any = false;
    for (auto& [layer, live] : live_) {
        // False means no new frame, so the row keeps its previous picture.
        if (!live.source->aquireFrame(hostTime))
            continue;
        const auto& frame = live.source->currentFrame();
        // A null frame clears the picture, so callers fall back to stills or symbols.
        live.picture = frame ? renderer_->render(*frame, live.size) : QImage();
        // Counts every acquired frame, including those that produced a null picture.
        ++renders_;
        any = true;
    }
    // changed_ runs at most once per refresh, however many rows changed.
    if (any)
        changed_();
}

QImage RowThumbnails::image(const Slide& slide) const {
    auto found = live_.find(&slide);
    return found != live_.end() ? found->second.picture : QImage();
}

std::shared_ptr<FrameSourceSlideThumbnail> RowThumbnails::liveSource(const Slide& slide) const {
    auto found = live_.find(&slide);
    return found != live_.end() ? std::static_pointer_cast<FrameSourceSlideThumbnail>(found->second.source)
                                : nullptr;
}

QImage RowThumbnails::image(const Layer& layer) {
    // The live picture takes precedence over the still.
    if (auto found = live_.find(&layer); found != live_.end() && !found->second.picture.isNull())
        return found->second.picture;
    auto media = layer.mediaFileName();
    auto composition = layer.composition();
    auto* store =
        composition ? dynamic_cast<MediaContainerSource*>(composition->mediaContainer().get()) : nullptr;
    // A still is looked up only when the layer names media, its composition's container is a
    // MediaContainerSource with a container, and the name passes isSafeFileName; otherwise the
    // result is a null image.
    if (!media || !store || !store->container() || !MediaName{*media}.isSafeFileName())
        return {};
    auto thumbnail =
        store->container()->extension<ThumbnailCache>().thumbnail(MediaName{*media}, layer.kind());
    return thumbnail ? thumbnail->image : QImage();
}

} // namespace tandrel
