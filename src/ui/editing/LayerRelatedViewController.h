#pragma once
// A pane of the selected layers: besides its player item it follows the compositor's layer
// selection, each selected layer's settings and the slide the first base layer among them belongs
// to. Main thread only.
#include "ui/editing/PlayerRelatedViewController.h"

#include <vector>

namespace tandrel {

class Layer;
class Slide;
class WindowCompositor;

class LayerRelatedViewController : public PlayerRelatedViewController {
public:
    void viewDidLoad() override;

    // Follows the selection of `compositor` from now on, re-reading it even when it equals the last
    // one's (none: no layers).
    void compositorDidChange(std::shared_ptr<WindowCompositor> compositor);
    const std::shared_ptr<WindowCompositor>& compositor() const { return compositor_; }

    const std::vector<std::shared_ptr<Layer>>& layers() const { return layers_; }
    // The same layers in the same order change nothing; otherwise they are re-observed, the slide
    // is taken again and udpateForLayerData runs.
    virtual void setLayers(std::vector<std::shared_ptr<Layer>> layers);
    // The first selected layer; none without selection.
    std::shared_ptr<Layer> layer() const;
    // The slide of the first selected layer that has one (overlay layers have none).
    const std::shared_ptr<Slide>& slide() const { return slide_; }

protected:
    void followSelection() override;
    // A selected layer's settings changed, or the selection did.
    virtual void udpateForLayerData() {}
    // The slide's state changed (not called when another slide is taken).
    virtual void udpateForSlideData() {}

private:
    void updateLayerForSelection();
    void setSlide(std::shared_ptr<Slide> slide);

    std::shared_ptr<WindowCompositor> compositor_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::shared_ptr<Slide> slide_;
    ScopedObserver selectionObserver_;
    std::vector<ScopedObserver> layerObservers_;
    ScopedObserver slideObserver_;
};

} // namespace tandrel
