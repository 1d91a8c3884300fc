/*
 * A change in a layer or slide travels upward through a writer closure. That closure hands the
 * change to the parent's takeChildChange, which merges it under the child's identifier and
 * commits. When a slide or composition handles its new state, it gives each named child its entry
 * through readState. Each layer posts a notification after handling its state.
 */
#include "support/StateTree.h"

namespace tandrel {

void LayerRecord::coalesce(const LayerRecord& later) {
    // Only the fields that the later record sets overwrite; unset fields keep the earlier values.
    if (later.alpha)
        alpha = later.alpha;
    if (later.name)
        name = later.name;
}

TreeLayer::TreeLayer(std::string identifier, Writer writer, std::optional<LayerRecord> initial)
    : StateObject(std::move(writer)), identifier(std::move(identifier)) {
    // The initial record, when there is one, goes through readState at construction.
    readState(std::move(initial));
}

void TreeLayer::handleNewState() {
    StateObject::handleNewState();
    // Posted with the layer itself as the object, after the base handling.
    NotificationCenter::defaultCenter().post(layerDataDidChange, this);
}

TreeSlide::TreeSlide(std::string identifier, Writer writer)
    : TreeParent(std::move(writer)), identifier(std::move(identifier)) {}

namespace {

// A child's writer: merges the child's change into the parent's pending map entry for the child
// and commits the parent. It holds the parent weakly, so an orphaned child writes nowhere.
template <class Parent, class Change, class Map>
std::function<void(const Change&)> childWriter(std::weak_ptr<Parent> weak, std::string identifier,
                                               std::optional<Map> Parent::Record::*entries) {
    return [weak, identifier, entries](const Change& change) {
        auto parent = weak.lock();
        // When the parent is gone, the change is dropped.
        if (!parent)
            return;
        parent->takeChildChange(entries, identifier, change);
    };
}

// Pushes the entries of the parent's pending record down to the children they name.
template <class Children, class Map>
void pushDown(const Children& children, const std::optional<Map>& entries) {
    if (!entries)
        return;
    for (const auto& child : children) {
        auto entry = entries->find(child->identifier);
        // Children that the map does not name keep their state.
        if (entry != entries->end())
            child->readState(entry->second);
    }
}

} // namespace

TreeLayer& TreeSlide::addLayer(const std::string& layerIdentifier, std::optional<LayerRecord> initial) {
    // weak_from_this is empty unless a shared_ptr already owns this slide; in that case its
    // layers' writes go nowhere.
    auto writer = childWriter<TreeSlide, LayerRecord>(weak_from_this(), layerIdentifier, &SlideRecord::base);
    layers.push_back(std::make_shared<TreeLayer>(layerIdentifier, writer, std::move(initial)));
    return *layers.back();
}

void TreeSlide::handleNewState() {
    StateObject::handleNewState();
    // Each entry of the slide's pending base map is passed to the layer of that identifier.
    pushDown(layers, newState().base);
}

TreeSlide& TreeComposition::addSlide(const std::string& slideIdentifier) {
    // The composition's slide map plays the same part for slides that the base map plays for
    // layers.
    auto writer = childWriter<TreeComposition, SlideRecord>(weak_from_this(), slideIdentifier,
                                                            &CompositionRecord::slide);
    slides.push_back(std::make_shared<TreeSlide>(slideIdentifier, writer));
    return *slides.back();
}

void TreeComposition::handleNewState() {
    StateObject::handleNewState();
    pushDown(slides, newState().slide);
}

} // namespace tandrel
