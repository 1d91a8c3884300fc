#include "support/StateTree.h"

namespace tandrel {

void LayerRecord::coalesce(const LayerRecord& later) {
    if (later.alpha)
        alpha = later.alpha;
    if (later.name)
        name = later.name;
}

TreeLayer::TreeLayer(std::string identifier, Writer writer, std::optional<LayerRecord> initial)
    : StateObject(std::move(writer)), identifier(std::move(identifier)) {
    readState(std::move(initial));
}

void TreeLayer::handleNewState() {
    StateObject::handleNewState();
    NotificationCenter::defaultCenter().post(layerDataDidChange, this);
}

TreeSlide::TreeSlide(std::string identifier, Writer writer)
    : StateObject(std::move(writer)), identifier(std::move(identifier)) {}

TreeLayer& TreeSlide::addLayer(const std::string& layerIdentifier, std::optional<LayerRecord> initial) {
    std::weak_ptr<TreeSlide> weak = shared_from_this();
    auto writer = [weak, layerIdentifier](const LayerRecord& change) {
        auto slide = weak.lock();
        if (!slide)
            return;
        auto& base = slide->mutableNewState().base;
        if (!base)
            base.emplace();
        tandrel::coalesce((*base)[layerIdentifier], change);
        slide->commitNewState();
    };
    layers.push_back(std::make_shared<TreeLayer>(layerIdentifier, writer, std::move(initial)));
    return *layers.back();
}

void TreeSlide::handleNewState() {
    StateObject::handleNewState();
    if (!newState().base)
        return;
    for (const auto& layer : layers) {
        auto entry = newState().base->find(layer->identifier);
        if (entry != newState().base->end())
            layer->readState(entry->second);
    }
}

TreeSlide& TreeComposition::addSlide(const std::string& slideIdentifier) {
    std::weak_ptr<TreeComposition> weak = shared_from_this();
    auto writer = [weak, slideIdentifier](const SlideRecord& change) {
        auto composition = weak.lock();
        if (!composition)
            return;
        auto& slide = composition->mutableNewState().slide;
        if (!slide)
            slide.emplace();
        tandrel::coalesce((*slide)[slideIdentifier], change);
        composition->commitNewState();
    };
    slides.push_back(std::make_shared<TreeSlide>(slideIdentifier, writer));
    return *slides.back();
}

void TreeComposition::handleNewState() {
    StateObject::handleNewState();
    if (!newState().slide)
        return;
    for (const auto& slide : slides) {
        auto entry = newState().slide->find(slide->identifier);
        if (entry != newState().slide->end())
            slide->readState(entry->second);
    }
}

} // namespace tandrel
