/*
 * Tracks the compositor's selected layers and the slide of the first of them that has one. The
 * compositor, the layer-selection notification and followSelection all lead to
 * updateLayerForSelection, which does nothing while waitsForTyping holds the pane. setLayers
 * observes each layer's data and picks the slide; setSlide observes the slide's state, whose
 * changes call udpateForSlideData.
 */
#include "ui/editing/LayerRelatedViewController.h"

#include "model/Layer.h"
#include "model/Slide.h"
#include "model/foundation/StateChange.h"
#include "ui/editing/WindowCompositor.h"

namespace tandrel {

void LayerRelatedViewController::viewDidLoad() {
    PlayerRelatedViewController::viewDidLoad();
    udpateForLayerData();
}

void LayerRelatedViewController::compositorDidChange(std::shared_ptr<WindowCompositor> compositor) {
    selectionObserver_ = {};
    compositor_ = std::move(compositor);
    updateLayerForSelection();
    if (compositor_)
        selectionObserver_ = ScopedObserver(std::string(WindowCompositor::currentLayerDidChangeNotification),
                                            compositor_->notificationSender(),
                                            [this](const Notification&) { updateLayerForSelection(); });
}

void LayerRelatedViewController::followSelection() {
    PlayerRelatedViewController::followSelection();
    updateLayerForSelection();
}

void LayerRelatedViewController::updateLayerForSelection() {
    if (waitsForTyping())
        return;
    // With no compositor the selection is empty, which clears the layers and the slide.
    setLayers(compositor_ ? compositor_->selectedLayers() : std::vector<std::shared_ptr<Layer>>());
}

std::shared_ptr<Layer> LayerRelatedViewController::layer() const {
    return layers_.empty() ? nullptr : layers_.front();
}

void LayerRelatedViewController::setLayers(std::vector<std::shared_ptr<Layer>> layers) {
    // Vector equality compares the shared pointers element by element, so the same layers in
    // another order count as a change.
    if (layers == layers_) // by identity
        return;
    noteSubjectChange();
    layers_ = std::move(layers);
    // The observers are rebuilt for the whole new list rather than adjusted.
    layerObservers_.clear();
    std::shared_ptr<Slide> slide;
    for (const auto& layer : layers_) {
        layerObservers_.emplace_back(std::string(Layer::dataDidChangeNotification), layer,
                                     [this](const Notification&) { udpateForLayerData(); });
        // Layers without a slide are passed over, so the slide comes from the first layer, in
        // selection order, that has one.
        if (!slide)
            slide = layer->slide();
    }
    setSlide(std::move(slide));
    // setSlide runs first so udpateForLayerData sees the current slide.
    udpateForLayerData();
}

void LayerRelatedViewController::setSlide(std::shared_ptr<Slide> slide) {
    // A slide switch only swaps the observer; udpateForSlideData is not called here.
    if (slide == slide_)
        return;
    slide_ = std::move(slide);
    slideObserver_ = slide_ ? ScopedObserver(std::string(stateDidChangeNotification), slide_,
                                             [this](const Notification&) { udpateForSlideData(); })
                            : ScopedObserver();
}

} // namespace tandrel
