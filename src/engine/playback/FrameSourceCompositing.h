#pragma once
// Everything one canvas shows as one frame per display refresh: a slide queue at the bottom and
// overlay layer sources above it, the first overlay topmost. The source keeps a stack of partial
// composites (entry 0 the base over black, entry k the k-th overlay from the bottom blended onto
// entry k−1), so a new frame at depth k recomposes only the entries above it, and an unchanged
// picture is reported as nothing new.
//
// A layer's picture coming or going never changes the shader the stack is drawn with: a layer
// without a picture (loading, failed, reloading, blank) keeps the place of its picture, hidden
// (ImageRecipe::hiddenOver), in the shape that picture takes (FrameSourceLayer::placeWithoutPicture)
// or, where that is not known, of the last picture it showed; and a layer whose media is not at
// hand shows its black in that shape too. So only uniforms change, and one layer's arrival or
// outage never stalls the screen on a shader compile. Main thread only.

#include "engine/FrameSource.h"
#include "engine/playback/CanvasInfo.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "model/foundation/ScopedObserver.h"

#include <tsl/ordered_map.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tandrel {

class FrameSourceCompositing : public FrameSource {
public:
    using Overlays = std::vector<std::shared_ptr<FrameSourceLayer>>;

    const CanvasInfo& canvasInfo() const { return canvasInfo_; }
    // A different canvas (values that would break a refresh replaced first) re-sends the content
    // canvas to every source and recomposes everything; an equal one does nothing.
    void setCanvasInfo(const CanvasInfo& info);
    void modifyCanvasInfo(const std::function<void(CanvasInfo&)>& change);
    // The canvas the base and the overlays draw for.
    const CanvasInfo& contentCanvasInfo() const { return contentCanvasInfo_; }

    const std::shared_ptr<FrameSourceSlideQueue>& base() const { return base_; }
    const Overlays& overlays() const { return overlays_; }
    // The source that plays `layer`: the slide queue while it shows that layer, else the layer's
    // overlay source; none.
    std::shared_ptr<FrameSourceLayer> sourcePlaying(const Layer& layer) const;
    // How many stack entries the last pull composed anew (0 when nothing changed).
    std::size_t recomposedEntries() const { return recomposedEntries_; }

    // False while the base's media is not ready, or a visible overlay's is not.
    bool isReady() const override;
    void setVolume(float volume) override;
    void setRate(float rate) override;
    std::optional<double> currentTime() const override;
    std::optional<double> duration() const override;
    void advance(double hostTime) override;

protected:
    explicit FrameSourceCompositing(std::shared_ptr<FrameSourceSlideQueue> base) : base_(std::move(base)) {}
    // Called once made: the base receives the content canvas before the maker returns.
    void start(const CanvasInfo& canvasInfo);

    virtual CanvasInfo makeContentCanvasInfo() const { return canvasInfo_; }
    // Silences and stops the overlays that leave, gives the new set the content canvas, this
    // source's volume and rate, and recomposes everything; an equal list changes nothing.
    void replaceOverlays(Overlays overlays);
    // One overlay source per layer of `layers`, in order: a layer's present source is kept, `make`
    // makes the missing ones; then as replaceOverlays.
    void reuseOverlays(
        const tsl::ordered_map<std::string, std::shared_ptr<Layer>>& layers,
        const std::function<std::shared_ptr<FrameSourceLayer>(const std::shared_ptr<Layer>&)>& make);
    void updateSlideID();

    std::optional<Frame> aquireNextFrame(double hostTime) override;

private:
    void canvasInfoDidChange();
    void composite(const std::optional<Frame>& baseFrame, bool changed);
    void invalidate();
    // The shape whose place `layer` keeps while its frame has no picture: the shape its picture
    // takes, or the last picture it showed (remembering one it shows).
    std::optional<Frame> placeOf(FrameSourceLayer& layer, const std::optional<Frame>& frame);

    CanvasInfo canvasInfo_;
    CanvasInfo contentCanvasInfo_;
    std::shared_ptr<FrameSourceSlideQueue> base_;
    Overlays overlays_;
    bool compositedFrameAquired_ = false;
    std::vector<std::optional<Frame>> compositingStack_;
    std::size_t recomposedEntries_ = 0;
    std::map<const FrameSource*, Frame> shownPictures_;
    ScopedObserver slideObserver_;
};

} // namespace tandrel
