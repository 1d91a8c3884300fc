#pragma once
// A document with one group of three screens whose composition has two slides, and a compositor
// that plays nothing: the test says which slide it is on and reads what the list selected.
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"
#include "model/records/PlayerData.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/LayerListCompositor.h"
#include "ui/lists/LayerListController.h"
#include "ui/lists/LayerListModel.h"

namespace tandrel::test {

class FakeLayerCompositor final : public LayerListCompositor {
public:
    explicit FakeLayerCompositor(std::shared_ptr<PlayerItem> item) : item_(std::move(item)) {}
    std::shared_ptr<PlayerItem> player() const override { return item_; }
    std::shared_ptr<Slide> currentSlide() const override { return slide_; }
    std::optional<std::string> playerID() const override {
        return std::dynamic_pointer_cast<Player>(item_) ? std::optional(item_->identifier()) : std::nullopt;
    }
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override { return selected_; }
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) override {
        ++selectionWrites;
        if (layers == selected_)
            return;
        selected_ = std::move(layers);
        NotificationCenter::defaultCenter().post(currentLayerDidChangeNotification, this);
    }
    void updateLoadingState() override { ++loadingUpdates; }
    ObjectIdentity notificationSender() const override { return this; }

    void goTo(std::shared_ptr<Slide> slide) {
        slide_ = std::move(slide);
        NotificationCenter::defaultCenter().post(currentSlideDidChangeNotification, this);
    }

    int selectionWrites = 0;
    int loadingUpdates = 0;

private:
    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<Slide> slide_;
    std::vector<std::shared_ptr<Layer>> selected_;
};

class LayerListTest : public StagingAreaFixture {
protected:
    LayerListTest() {
        widgetTestApplication();
        auto& scene = *document->scene();
        group = scene.groups().front();
        for (int player = 0; player < 3; ++player)
            scene.insertPlayer(PlayerData{}, group, false, nullptr);
        composition()->insertSlide("S2", SlideState{.name = "Two"}, 1, nullptr);
        slide = composition()->slides().front();
    }
    ~LayerListTest() override { mainThread.queue.drain(); }

    std::shared_ptr<Composition> composition() const { return group->composition(); }
    // Ends the main queue's turn: what comes next is another undo step.
    void nextTurn() { mainThread.queue.drain(); }
    std::shared_ptr<Player> screen(std::size_t index) const { return group->players().at(index); }
    UndoManager& undo() const { return *document->undoManager(); }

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
        compositor = std::make_shared<FakeLayerCompositor>(std::move(item));
        compositor->goTo(slide);
        controller.setCompositor(compositor);
    }
    // The names the rows of a section show.
    std::vector<std::string> names(LayerSection section) const {
        std::vector<std::string> result;
        const QModelIndex header = model.sectionIndex(section);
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

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<PlayerGroup> group;
    std::shared_ptr<Slide> slide;
    LayerListModel model;
    LayerListController controller{model};
    std::shared_ptr<FakeLayerCompositor> compositor;
};

} // namespace tandrel::test
