#pragma once
// Plays a composition's slides in turn on one canvas. It is a layer source whose layer is always
// the base layer the current slide picks for this canvas's player; changing slide swaps that layer,
// and the layer source decides whether the base is rebuilt or kept. When a slide's media ends with
// "go to the next slide", the next slide takes over: a video that follows is appended to the same
// player's queue behind the playing item (so the join is seamless) and the queue switches slide
// when that item starts. Slides start from prerolled bases in a preload table holding one source
// per distinct media near the current slide (it, the one before and preloadReach after), which
// keeps the number of decoders bounded however long the show; a stream the base plays is not
// opened there again. Main thread only.

#include "engine/playback/FrameSourceLayer.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace tandrel {

class Slide;

class FrameSourceSlideQueue : public FrameSourceLayer {
public:
    // Posted with the queue as object whenever the current slide changes.
    static constexpr std::string_view currentSlideDidChangeNotification = "currentSlideDidChange";

    using Slides = std::vector<std::shared_ptr<Slide>>;
    using PreloadedBases = std::unordered_map<MediaKey, std::shared_ptr<FrameSource>>;

    // How many slides after the current one the preload table covers.
    static constexpr std::size_t preloadReach = 1;

    // `start` becomes current when the list holds it, else the first slide.
    static std::shared_ptr<FrameSourceSlideQueue> make(Slides slides, const CanvasInfo& canvasInfo,
                                                       const std::shared_ptr<Slide>& start = nullptr);

    const Slides& slides() const { return slides_; }
    // The current slide stays when the new list holds it; otherwise the first one becomes current.
    void setSlides(Slides slides);
    const std::shared_ptr<Slide>& slide() const { return slide_; }
    // The slide after `slide` in the list; none for the last one (the list does not wrap).
    std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const;
    // Enters `slide` (where its base stands) and seeks to `time` when one is given; the current
    // slide with a time seeks within it. A slide that is not listed only fills an empty position
    // with the first slide.
    void goToSlide(const std::shared_ptr<Slide>& slide, std::optional<double> time);

    // Follows the canvas's player to the base layer it shows.
    void setCanvasInfo(const CanvasInfo& info) override;

    // The prerolled sources waiting for the slides near the current one, by media.
    const PreloadedBases& preloadedBases() const { return preloadedBases_; }
    // The preload table takes up media that arrived, then the layer source's rule, then the queue
    // takes up the slides that follow.
    void refreshMedia() override;
    // A new file arrived at `location`: a preloaded source that failed on the file before it
    // (deleted as it was opened) is made again.
    void fileDidArrive(const MediaResolver::Location& location);
    // A fresh source, not the one prerolled for the same media (which may have failed alike).
    void reloadMedia() override;
    // Advances the base and every preloaded source.
    void advance(double hostTime) override;

protected:
    FrameSourceSlideQueue(Slides slides, std::shared_ptr<Layer> layer);
    // The layer the queue's first slide (`start` when listed, else the first one) shows on the
    // canvas's player.
    static std::shared_ptr<Layer> firstBaseLayer(const Slides& slides, const CanvasInfo& canvasInfo,
                                                 const std::shared_ptr<Slide>& start = nullptr);
    // Finishes the making: the base, the canvas and the first slide.
    void setUp(const CanvasInfo& canvasInfo, const std::shared_ptr<Slide>& start = nullptr);
    // `requeue`: what was queued behind the current item for the slide before is queued again for
    // this one (false when the queue itself moved on into the slide).
    void setSlide(std::shared_ptr<Slide> slide, bool requeue = true);
    void itemDidReachEnd() override;
    // The layer becomes the one the current slide shows on the canvas's player.
    void updateLayer();
    // Queues the layer again when it loops; else, when the slide of `after` (or the current one)
    // ends with "go to the next slide", the base layer of the slide after it.
    VideoQueueSource::Item makePlayerItem(const VideoQueueSource::Item& after) override;
    // Adopts the slide of the item that now plays, keeping the base.
    void currentItemDidChange() override;
    // Takes the preloaded source for the layer's media when there is one (and preloads a fresh one
    // for the next time), else builds one.
    std::shared_ptr<FrameSource> makeBase(Layer* layer) override;

private:
    bool lists(const std::shared_ptr<Slide>& slide) const;
    // The slides whose media is kept prerolled.
    Slides slidesNearCurrent() const;
    void updatePreloadedBases();
    void forgetQueuedSlidesBefore(const Slide& slide);

    Slides slides_;
    std::shared_ptr<Slide> slide_;
    ScopedObserver slideObserver_;
    PreloadedBases preloadedBases_;
    // What the queued items play for: their slide, their media, and the observers that rebuild the
    // queue when a queued slide or its layer changes (dropped once the slide is current). Each
    // queued item is a copy of its layer's asset of its own, so two slides playing one file (or
    // one slide looping it) never share an entry; an entry goes with its item.
    struct QueuedSlide {
        std::weak_ptr<const VideoAsset> item;
        std::weak_ptr<Slide> slide;
        std::optional<MediaKey> mediaKey;
        std::vector<ScopedObserver> observers;
    };
    // A copy of `layer`'s asset for the queue, tagged with `queued`; none without one.
    VideoQueueSource::Item queueCopy(Layer& layer, QueuedSlide queued);
    // The entry of `item`; none when it was not queued here or its item is gone.
    QueuedSlide* queuedSlide(const VideoQueueSource::Item& item);
    std::unordered_map<const VideoAsset*, QueuedSlide> queuedSlides_;
};

} // namespace tandrel
