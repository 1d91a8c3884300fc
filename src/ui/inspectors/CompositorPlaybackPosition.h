#pragma once
// The trim buttons' clock over the document window's compositor: the time of the source that plays
// the layer in the preview (the slide queue for the layer it shows, else that overlay's own
// source), and a move that goes through the previewed player item, so that the preview and the
// players follow: the slide's time for a base layer, a restart of the overlay for an overlay.
#include "ui/inspectors/LayerPlaybackPosition.h"

#include <functional>
#include <memory>

namespace tandrel {

class FrameSourceLayer;
class WindowCompositor;

class CompositorPlaybackPosition final : public LayerPlaybackPosition {
public:
    explicit CompositorPlaybackPosition(std::function<std::shared_ptr<WindowCompositor>()> compositor);

    double currentTime(const Layer& layer) const override;
    double duration(const Layer& layer) const override;
    void moveTo(const Layer& layer, double seconds) override;

private:
    // The source that plays `layer` in the preview; none.
    std::shared_ptr<FrameSourceLayer> sourcePlaying(const Layer& layer) const;

    std::function<std::shared_ptr<WindowCompositor>()> compositor_;
};

} // namespace tandrel
