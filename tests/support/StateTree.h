#pragma once

// A small tree of state objects shaped like a composition: layers inside slides inside a
// composition, each parent taking its children's changes into its own pending record under the
// child's identifier and pushing its records back down. Tests and benchmarks of the state-object
// machinery use it without the real model.

#include "model/foundation/StateObject.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

inline constexpr std::string_view layerDataDidChange = "layerDataDidChange";

struct LayerRecord {
    std::optional<double> alpha;
    std::optional<std::string> name;
    void coalesce(const LayerRecord& later);
    friend bool operator==(const LayerRecord&, const LayerRecord&) = default;
};

struct SlideRecord {
    std::optional<std::map<std::string, LayerRecord>> base;
    void coalesce(const SlideRecord& later) { tandrel::coalesce(base, later.base); }
    friend bool operator==(const SlideRecord&, const SlideRecord&) = default;
};

struct CompositionRecord {
    std::optional<std::map<std::string, SlideRecord>> slide;
    void coalesce(const CompositionRecord& later) { tandrel::coalesce(slide, later.slide); }
    friend bool operator==(const CompositionRecord&, const CompositionRecord&) = default;
};

// A parent in the tree: takes a child's change into its pending record under the child's
// identifier and commits.
template <class RecordType> class TreeParent : public StateObject<RecordType> {
public:
    using Record = RecordType;
    using StateObject<RecordType>::StateObject;

    template <class Map, class Change>
    void takeChildChange(std::optional<Map> Record::*entries, const std::string& child,
                         const Change& change) {
        auto& pending = this->mutableNewState().*entries;
        if (!pending)
            pending.emplace();
        tandrel::coalesce((*pending)[child], change);
        this->commitNewState();
    }
};

class TreeLayer : public StateObject<LayerRecord> {
public:
    TreeLayer(std::string identifier, Writer writer, std::optional<LayerRecord> initial = std::nullopt);
    const std::string identifier;

protected:
    // Posts "layerDataDidChange" after the default processing, as a layer does.
    void handleNewState() override;
};

class TreeSlide : public TreeParent<SlideRecord>, public std::enable_shared_from_this<TreeSlide> {
public:
    TreeSlide(std::string identifier, Writer writer);
    const std::string identifier;
    std::vector<std::shared_ptr<TreeLayer>> layers;

    TreeLayer& addLayer(const std::string& identifier, std::optional<LayerRecord> initial = std::nullopt);

protected:
    void handleNewState() override;
};

class TreeComposition : public TreeParent<CompositionRecord>,
                        public std::enable_shared_from_this<TreeComposition> {
public:
    TreeComposition() = default;
    std::vector<std::shared_ptr<TreeSlide>> slides;

    TreeSlide& addSlide(const std::string& identifier);

protected:
    void handleNewState() override;
};

} // namespace tandrel
