#pragma once
// A player list over a document of its own, with a host that records what the list asks of the
// window (alerts, the inspector, the picker and the player manager) instead of showing it.
#include "app/Alert.h"
#include "document/SceneDocument.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/lists/PlayerListController.h"
#include "ui/lists/PlayerListModel.h"
#include "ui/lists/PlayerListServices.h"

#include <string>
#include <vector>

namespace tandrel::test {

class RecordingPicker final : public NetworkPlayerPicker {
public:
    void chooseToAdd(const AddRequest& request, AddAction add) override {
        addRequest = request;
        addAction = std::move(add);
    }
    void chooseToAttach(bool multiple, std::function<void(const std::vector<GScreenData>&)> attach) override {
        multipleSelection = multiple;
        attachAction = std::move(attach);
    }
    std::optional<AddRequest> addRequest;
    AddAction addAction;
    std::optional<bool> multipleSelection;
    std::function<void(const std::vector<GScreenData>&)> attachAction;
};

class RecordingManager final : public PlayerManagerWindow {
public:
    void reveal(const std::vector<Server>& servers) override { revealed.push_back(servers); }
    std::vector<std::vector<Server>> revealed;
};

class RecordingHost final : public PlayerListHost {
public:
    std::shared_ptr<SceneDocument> sceneDocument() const override { return document; }
    void showPlayerInspector() override { ++inspectorShown; }
    void presentAlert(const Alert& alert) override { alerts.push_back(alert); }
    NetworkPlayerPicker* networkPlayerPicker() override { return &picker; }
    PlayerManagerWindow* playerManagerWindow() override { return &manager; }

    std::shared_ptr<SceneDocument> document;
    int inspectorShown = 0;
    std::vector<Alert> alerts;
    RecordingPicker picker;
    RecordingManager manager;
};

// Each group's name followed by its players' names.
using SceneTree = std::vector<std::vector<std::string>>;

inline SceneTree sceneTree(const Scene& scene) {
    SceneTree tree;
    for (const auto& group : scene.groups()) {
        tree.push_back({group->name()});
        for (const auto& player : group->players())
            tree.back().push_back(player->name());
    }
    return tree;
}

// A document whose scene holds exactly `tree` (groups and their players, by name).
inline std::shared_ptr<SceneDocument> makeDocument(const SceneTree& tree) {
    auto document = SceneDocument::make();
    auto& scene = *document->scene();
    for (const auto& group : tree) {
        PlayerData record = PlayerGroup::makeRecord(group.front());
        scene.insertGroup(record, scene.groups().size(), true, nullptr);
        for (std::size_t player = 1; player < group.size(); ++player) {
            PlayerData data;
            data.name = group[player];
            scene.insertPlayer(data, scene.groups().back(), false, nullptr);
        }
    }
    scene.removeGroup(0, nullptr); // the new scene's own group
    return document;
}

class PlayerListTest : public StagingAreaFixture {
protected:
    PlayerListTest() { widgetTestApplication(); }

    void open(const SceneTree& tree) {
        host.document = makeDocument(tree);
        model.setScene(host.document->scene());
    }
    Scene& scene() const { return *host.document->scene(); }
    UndoManager& undo() const { return *host.document->undoManager(); }
    std::shared_ptr<PlayerGroup> group(std::size_t index) const { return scene().groups()[index]; }
    std::shared_ptr<Player> player(std::size_t group, std::size_t index) const {
        return scene().groups()[group]->players()[index];
    }
    // Ends the main-queue turn, which closes the undo step the edits of the turn made.
    void endTurn() { mainThread.queue.drain(); }
    // The rows as the model shows them, in the same form as sceneTree.
    SceneTree rows() const {
        SceneTree tree;
        for (int group = 0; group < model.rowCount(); ++group) {
            const QModelIndex groupIndex = model.index(group, 0);
            tree.push_back({model.item(groupIndex)->name()});
            for (int player = 0; player < model.rowCount(groupIndex); ++player)
                tree.back().push_back(model.item(model.index(player, 0, groupIndex))->name());
        }
        return tree;
    }

    RecordingHost host;
    PlayerListModel model;
    PlayerListController controller{model, host};
};

} // namespace tandrel::test
