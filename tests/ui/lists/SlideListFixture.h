#pragma once
// A document with one group of two screens whose composition has three slides, and a compositor
// that plays nothing: it records where the preview was sent and which items were selected.
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/NotificationCenter.h"
#include "model/foundation/UndoManager.h"
#include "model/records/PlayerData.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/SlideListCompositor.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlideListModel.h"

namespace tandrel::test {

class FakeSlideCompositor final : public SlideListCompositor {
public:
    FakeSlideCompositor(std::shared_ptr<PlayerItem> item, std::shared_ptr<Composition> played)
        : item_(std::move(item)), played_(std::move(played)) {}
    std::shared_ptr<PlayerItem> player() const override { return item_; }
    std::shared_ptr<Slide> currentSlide() const override { return shown; }
    std::optional<std::string> playerID() const override { return std::nullopt; }
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override { return layers_; }
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> layers) override {
        layers_ = std::move(layers);
    }
    void updateLoadingState() override {}
    ObjectIdentity notificationSender() const override { return this; }
    std::shared_ptr<Composition> playedComposition() const override { return played_; }
    const std::vector<std::shared_ptr<Item>>& selectedItems() const override { return selected_; }
    void setSelectedItems(std::vector<std::shared_ptr<Item>> items) override {
        selected_ = std::move(items);
        NotificationCenter::defaultCenter().post(currentItemDidChangeNotification, this);
    }
    void showSlide(const std::shared_ptr<Slide>& slide) override { shown = slide; }
    double canvasAspect() const override { return aspect; }

    std::shared_ptr<Slide> shown;
    double aspect = 16.0 / 9.0;

private:
    std::shared_ptr<PlayerItem> item_;
    std::shared_ptr<Composition> played_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::vector<std::shared_ptr<Item>> selected_;
};

class SlideListTest : public StagingAreaFixture {
protected:
    SlideListTest() {
        widgetTestApplication();
        auto& scene = *document->scene();
        group = scene.groups().front();
        for (int player = 0; player < 2; ++player)
            scene.insertPlayer(PlayerData{}, group, false, nullptr);
        composition()->items().begin()->second->setName("One");
        composition()->insertSlide("S2", SlideState{.name = "Two"}, 1, nullptr);
        composition()->insertSlide("S3", SlideState{.name = "Three"}, 2, nullptr);
        compositor = std::make_shared<FakeSlideCompositor>(group, composition());
        controller.setCompositor(compositor);
        nextTurn();
    }
    ~SlideListTest() override { mainThread.queue.drain(); }

    std::shared_ptr<Composition> composition() const { return group->composition(); }
    // Ends the main queue's turn: what comes next is another undo step.
    void nextTurn() { mainThread.queue.drain(); }
    UndoManager& undo() const { return *document->undoManager(); }
    std::shared_ptr<Item> item(const std::string& identifier) const {
        return composition()->items().at(identifier);
    }
    std::shared_ptr<Cue> addSceneCue(const std::string& identifier, const std::string& name) {
        auto& scene = *document->scene();
        return scene.insertCue(identifier, name, scene.cues().size(), true, nullptr);
    }
    std::shared_ptr<CueMark> addMark(const std::string& cue, std::size_t index) {
        return composition()->insertCueMark(cue, CueMarkState{.name = document->scene()->cue(cue)->name()},
                                            index, nullptr);
    }
    // The names the composition's items have, and the names the rows show.
    std::vector<std::string> itemNames() const {
        std::vector<std::string> names;
        for (const auto& [identifier, entry] : composition()->items())
            names.push_back(entry->name());
        return names;
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.push_back(model.index(row, 0).data().toString().toStdString());
        return names;
    }
    // Lets the deferred reload fire.
    void passReloadDelay() { mainThread.clock.advance(Seconds(0.2)); }

    std::shared_ptr<SceneDocument> document = SceneDocument::make();
    std::shared_ptr<PlayerGroup> group;
    SlideListModel model;
    SlideListController controller{model};
    std::shared_ptr<FakeSlideCompositor> compositor;
};

using Names = std::vector<std::string>;

} // namespace tandrel::test
