/*
 * The fixture's constructor renames the item the base fixture already made and inserts S2 and S3
 * after it. Only after that does it hand the controller a fake compositor over the finished
 * composition. Tests then reach items by identifier and add scene cues and cue marks through the
 * helpers. They compare itemNames() with rowNames() to check that the list rows match the
 * composition's order.
 */
#pragma once
// A document with one group of two screens whose composition has three slides, bound to the slide
// list.
#include "CompositionListFixture.h"

#include "model/Cue.h"
#include "model/CueMark.h"
#include "ui/lists/SlideListController.h"
#include "ui/lists/SlideListModel.h"

namespace tandrel::test {

class SlideListTest : public CompositionListTest {
protected:
    SlideListTest() : CompositionListTest(2) {
        // The item the base fixture made comes first, so the three names read One, Two, Three in
        // order.
        composition()->items().begin()->second->setName("One");
        composition()->insertSlide("S2", SlideState{.name = "Two"}, 1, nullptr);
        composition()->insertSlide("S3", SlideState{.name = "Three"}, 2, nullptr);
        // The compositor is made after all three slides exist, so it is built over the complete
        // composition.
        compositor = std::make_shared<FakeListCompositor>(group, composition());
        controller.setCompositor(compositor);
        nextTurn();
    }
    std::shared_ptr<Item> item(const std::string& identifier) const {
        return composition()->items().at(identifier);
    }
    std::shared_ptr<Cue> addSceneCue(const std::string& identifier, const std::string& name) {
        auto& scene = *document->scene();
        // The index equals the current number of cues, so each new cue goes after every existing
        // one.
        return scene.insertCue(identifier, name, scene.cues().size(), true, nullptr);
    }
    std::shared_ptr<CueMark> addMark(const std::string& cue, std::size_t index) {
        // The mark takes its cue's name, so the cue must already exist in the scene; an unknown
        // identifier makes cue() result in a dereference of what it returns.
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
        // Each row's display text is read from column 0, so a moved or inserted slide shows up
        // here only once the model has followed the composition.
        for (int row = 0; row < model.rowCount(); ++row)
            names.push_back(model.index(row, 0).data().toString().toStdString());
        return names;
    }
    // The model is declared before the controller, which is built from it, so the model is
    // constructed first and outlives the controller.
    SlideListModel model;
    SlideListController controller{model};
    std::shared_ptr<FakeListCompositor> compositor;
};

using Names = std::vector<std::string>;

} // namespace tandrel::test
