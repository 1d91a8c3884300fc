/*
 * Sets up a layer-list fixture on a document with three screens. A second slide, S2, is inserted
 * after the first, and `slide` keeps pointing at the first. Helpers append overlay layers to the
 * composition and base layers to `slide`, each named after its identifier unless given a name.
 * preview binds a fake compositor showing `slide` to the controller, and names() reads the rows
 * back through the model. The model is declared before the controller that takes it, so it is
 * built first.
 */
#pragma once
// A document with one group of three screens whose composition has two slides, bound to the layer
// list.
#include "CompositionListFixture.h"

#include "model/Layer.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerListModel.h"

namespace tandrel::test {

class LayerListTest : public CompositionListTest {
protected:
    LayerListTest() : CompositionListTest(3) {
        // Inserted at index 1, after the existing slide, so front() below is still the original
        // first slide.
        composition()->insertSlide("S2", SlideState{.name = "Two"}, 1, nullptr);
        slide = composition()->slides().front();
    }
    std::shared_ptr<Player> screen(std::size_t index) const { return group->players().at(index); }

    // Passing the current size as the index appends the layer at the bottom. The layer is looked
    // up by identifier afterwards, so a duplicate identifier returns whatever layer the map holds
    // under it.
    std::shared_ptr<Layer> addOverlay(const std::string& identifier, LayerState state = {}) {
        if (!state.name)
            state.name = identifier;
        composition()->insertOverlayLayer(identifier, state, composition()->overlayLayers().size(), nullptr);
        return composition()->overlayLayers().at(identifier);
    }
    std::shared_ptr<Layer> addBase(const std::string& identifier, LayerState state = {}) {
        if (!state.name)
            state.name = identifier;
        return slide->insertBaseLayer(identifier, state, slide->baseLayers().size(), nullptr);
    }
    // Binds the list to a compositor previewing `item`, on the first slide.
    void preview(std::shared_ptr<PlayerItem> item) {
        // Replaces any earlier compositor and moves it to `slide` before the controller receives
        // it.
        compositor = std::make_shared<FakeListCompositor>(std::move(item));
        compositor->goTo(slide);
        controller.setCompositor(compositor);
    }
    // The names the rows of a section show.
    std::vector<std::string> names(LayerSection section) const {
        std::vector<std::string> result;
        const QModelIndex header = model.sectionIndex(section);
        // If the section has no valid header index, the loop never runs and the names come back
        // empty.
        for (int row = 0; header.isValid() && row < model.rowCount(header); ++row)
            result.push_back(model.index(row, 0, header).data().toString().toStdString());
        return result;
    }
    std::vector<std::string> identifiers(const Layers& layers) const {
        std::vector<std::string> result;
        for (const auto& layer : layers)
            result.push_back(layer->identifier());
        return result;
    }

    std::shared_ptr<Slide> slide;
    LayerListModel model;
    LayerListController controller{model};
    std::shared_ptr<FakeListCompositor> compositor;
};

} // namespace tandrel::test
