#pragma once
// The pictures in the layer and slide rows' thumbnail boxes. Each layer row shows the media
// container's still thumbnail of its media; rows in view also get a live picture: a layer row from
// the layer's thumbnail frame source (the shared input of a camera or network source, the still of
// a file), a slide row from the whole slide as the screen plays it (its base with the
// composition's overlays over it), each rendered at the row's size. One display link drives every row in
// view: on each refresh each live source is asked for a frame, and only a new frame is rendered. Rows out of
// view hold no source, and with no row in view the list leaves the display link. Main thread only.
#include "engine/DisplayLink.h"
#include "model/foundation/ScopedObserver.h"
#include "model/foundation/TimerHandle.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tandrel {

class FrameSource;
class FrameSourceSlideThumbnail;
class Layer;
class Slide;
struct CanvasInfo;
struct Frame;

// Turns a frame into a picture of the given size; a null image when it cannot.
class ThumbnailRenderer {
public:
    virtual ~ThumbnailRenderer() = default;
    virtual QImage render(const Frame& frame, QSize size) = 0;
};

// Over a headless GL context of its own; none when the machine has no GL to render with.
std::unique_ptr<ThumbnailRenderer> makeGlThumbnailRenderer();

class RowThumbnails {
public:
    // `changed` runs after a row's picture changed.
    explicit RowThumbnails(std::function<void()> changed);
    ~RowThumbnails();
    RowThumbnails(const RowThumbnails&) = delete;
    RowThumbnails& operator=(const RowThumbnails&) = delete;

    // The pixel size live pictures are rendered at.
    static constexpr QSize liveSize{112, 64};

    // None: no live pictures.
    void setRenderer(std::unique_ptr<ThumbnailRenderer> renderer);
    bool hasRenderer() const { return renderer_ != nullptr; }
    // The link that paces the live pictures (the window's); none while the list is in no window.
    void setDisplayLink(DisplayLink* link);
    // The list came into view in `list`'s window: paced by that window's display link, rendering on
    // the machine's GL unless a renderer was given (tried once, at the first showing, as start-up work
    // that can wait: see StartupWork.h).
    void showIn(QWidget& list);
    // The list left view: no pacing and no live sources.
    void hide();
    // The rows in view now; the others drop their live sources.
    void setVisibleLayers(const std::vector<std::shared_ptr<Layer>>& layers);
    // The slide rows in view, drawn on `canvas` (its rectangle is the pixel size rendered at); a
    // kept slide takes a changed canvas.
    void setVisibleSlides(const std::vector<std::shared_ptr<Slide>>& slides, const CanvasInfo& canvas);

    // The live picture when one was rendered, else the media's still thumbnail (asked for when
    // missing; `changed` runs once it arrives), else a null image.
    QImage image(const Layer& layer);
    // The slide's live picture; a null image before one was rendered.
    QImage image(const Slide& slide) const;
    // What a slide row in view draws from; none for a row out of view.
    std::shared_ptr<FrameSourceSlideThumbnail> liveSource(const Slide& slide) const;

    // One refresh at that host time; the display link calls it.
    void refresh(double hostTime);
    std::size_t liveSourceCount() const { return live_.size(); }
    // Pictures rendered since the start.
    std::size_t renderCount() const { return renders_; }
    bool isTicking() const { return observing_.link() != nullptr; }

private:
    class Ticker;
    struct Live {
        std::shared_ptr<FrameSource> source;
        QSize size;
        QImage picture;
    };
    void updateTicking();

    std::function<void()> changed_;
    std::unique_ptr<ThumbnailRenderer> renderer_;
    std::unique_ptr<Ticker> ticker_;
    DisplayLink* link_ = nullptr;
    bool rendererTried_ = false;
    DisplayLinkSubscription observing_; // the ticker's, on the link while rows are live
    // By the layer or slide the row shows.
    std::map<const void*, Live> live_;
    std::size_t renders_ = 0;
    ScopedObserver newThumbnailsObserver_;
    TimerHandle makingRenderer_;
};

} // namespace tandrel
