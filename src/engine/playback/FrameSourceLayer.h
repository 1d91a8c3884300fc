#pragma once
// One composition layer on one canvas. The base plays the media (video queue, still, live input or
// blank); this source puts the layer's playback state on it (direction, speed, volume, behaviour at
// the end of the media and while hidden), keeps a video base's queue topped up for seamless loops,
// and runs each new base frame through the layer's processing (delay, key, geometry, blur, colour)
// for the canvas. Box edits on the canvas land here for its layer. Main thread only.
//
// Build it with make() (or a subclass's maker): part of the set-up needs a shared pointer to the
// source.

#include "engine/FrameProcessor.h"
#include "engine/FrameSource.h"
#include "engine/LayoutEditing.h"
#include "engine/playback/CanvasInfo.h"
#include "engine/playback/VideoQueueSource.h"
#include "media/MediaKey.h"
#include "model/foundation/ScopedObserver.h"
#include "model/records/LayerEnumerations.h"

#include <memory>
#include <optional>

namespace tandrel {

class Layer;

class FrameSourceLayer : public FrameSource,
                         public FrameSourceDelegate,
                         public FrameProcessorConfiguration,
                         public LayoutEditing,
                         public std::enable_shared_from_this<FrameSourceLayer> {
public:
    // Queue sizes of a video base: a forward or paused layer keeps at least minimumItems and
    // wantedQueueSeconds ahead, at most maximumItems; a backward layer keeps one item.
    static constexpr std::size_t minimumItems = 3;
    static constexpr std::size_t maximumItems = 10;
    static constexpr double wantedQueueSeconds = 15;

    // Without `base` the source builds its base from the layer and rebuilds it when the layer's
    // media changes.
    static std::shared_ptr<FrameSourceLayer> make(std::shared_ptr<FrameSource> base,
                                                  std::shared_ptr<Layer> layer);
    ~FrameSourceLayer() override;

    const std::shared_ptr<Layer>& layer() const { return layer_; }
    void setLayer(std::shared_ptr<Layer> layer);
    const std::shared_ptr<FrameSource>& base() const { return base_; }
    void setBase(std::shared_ptr<FrameSource> base);
    const CanvasInfo& canvasInfo() const { return canvasInfo_; }
    // Values that would break a refresh are replaced first (checkedCanvasInfo).
    virtual void setCanvasInfo(const CanvasInfo& info);
    bool autoUpdateBase() const { return autoUpdateBase_; }
    bool stoppedAtEnd() const { return stoppedAtEnd_; }

    // The media source for a layer, or none.
    virtual std::shared_ptr<FrameSource> buildMedia(Layer* layer);
    // Takes up the layer's present state: a layer that now names other media gets a new base, and
    // so does one whose media has arrived since its base was made without it.
    virtual void refreshMedia() { updateFromLayer(); }
    // Plays the layer's media afresh in a new base, the old one having failed: only this layer
    // starts over, its neighbours on the canvas go on as they were.
    virtual void reloadMedia();
    virtual bool isVisible();
    // While the layer is shown without a picture (its media loading or failed), the shape its
    // picture takes, processed: a compositing keeps the layer's place with it, hidden, so that the
    // picture's coming and going changes no shader. Its last picture's shape once it showed one;
    // before that a still's; none for other media, or while the layer is not shown.
    std::optional<Frame> placeWithoutPicture();

    // Box editing: the layer's box (the default box without one), the canvas rectangle it covers,
    // and the edit that writes a canvas rectangle back into a box layer with undo.
    LayerRect rectBox() const;
    Rect layoutRect() const override;
    Rect exactLayoutRect() const override;
    void setLayoutRect(const Rect& rect) override;
    virtual FrameProcessorLayout processorLayout() const;
    bool isLayer() const override { return true; }
    EditingMode editingMode() const override;
    bool isPrimary() const override { return true; }
    std::shared_ptr<Layer> editedLayer() const override { return layer_; }

    const FrameProcessor* processor() const { return processor_.get(); }
    FrameProcessorSettings processorSettings() const override;

    void frameSourceDidReachEnd(FrameSource& source) override;

    void seek(double seconds) override;
    void step(long count, std::function<void(double seconds)> completion) override;
    std::optional<double> currentTime() const override;
    std::optional<double> duration() const override;
    bool isReady() const override;
    void setVolume(float volume) override;
    void setRate(float rate) override;
    void advance(double hostTime) override;

protected:
    // Subclasses call start() once made.
    FrameSourceLayer(std::shared_ptr<FrameSource> base, std::shared_ptr<Layer> layer);
    void start();

    virtual std::shared_ptr<FrameSource> makeBase(Layer* layer);
    // The item to queue after the last one; none when the layer does not loop.
    virtual VideoQueueSource::Item makePlayerItem(const VideoQueueSource::Item& after);
    virtual void itemDidReachEnd();
    // The media the base plays, when a subclass handed the base other media than it was built for.
    void adoptMediaKey(std::optional<MediaKey> key) { currentMediaKey_ = std::move(key); }
    const std::optional<MediaKey>& currentMediaKey() const { return currentMediaKey_; }
    virtual void updateFromLayer();
    void updateVolume();
    void updateRate();
    void updateQueue(bool reset);
    void clearVisibilityCache() { isVisibleCache_.reset(); }
    // The restart after a change that makes the output differ: end state cleared, volume and rate
    // applied, processing due, queue topped up.
    void restartPlayback();

    std::optional<Frame> aquireNextFrame(double hostTime) override;

    bool needsProcessing_ = true;
    bool stoppedAtEnd_ = false;

    // The base moved on to another item: run on the main queue, whatever thread the base told
    // it on. Volume, rate and the queue are brought up to date.
    virtual void currentItemDidChange();

private:
    // The base may announce another item on any thread: the work hops to the main queue.
    void queueItemDidChange();
    void rebuildBaseIfMediaChanged();
    // The base is a blank standing in for media that was not at hand when it was made.
    bool baseAwaitsMedia() const;
    void replaceBase(std::shared_ptr<FrameSource> base);
    void observeLayer();
    void observeBase();
    std::optional<Frame> processed(const std::optional<Frame>& frame);
    // Black shaped as the layer's picture (engine/LayerProcessing.h), before processing; none when
    // that shape is not known.
    std::optional<ImageRecipe> blackStandIn();

    std::shared_ptr<Layer> layer_;
    bool autoUpdateBase_;
    std::shared_ptr<FrameSource> base_;
    CanvasInfo canvasInfo_;
    bool wasVisible_ = false;
    bool firstShown_ = false;
    LayerPlaybackDirection lastDirection_ = LayerPlaybackDirection::paused;
    std::optional<bool> lastIsLoop_;
    std::optional<MediaKey> currentMediaKey_;
    std::optional<bool> isVisibleCache_;
    bool endBlankShown_ = false;
    std::unique_ptr<FrameProcessor> processor_;
    // The last picture the media handed out, unprocessed: the shape of the layer's stand-ins.
    std::optional<ImageRecipe> lastPicture_;
    ScopedObserver layerObserver_;
    ScopedObserver layerAssetObserver_;
    ScopedObserver baseObserver_;
};

} // namespace tandrel
