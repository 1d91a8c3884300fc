#pragma once

// A scene on the fake main thread, with a document that keeps undo and a recording player
// directory attached, as the show model lives inside the controller.

#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/SceneDocumentLink.h"
#include "model/foundation/UndoManager.h"
#include "support/ManualMainQueue.h"
#include "support/RecordingPlayerDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tandrel {

class FakeDocument final : public SceneDocumentLink {
public:
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::shared_ptr<UndoManager> undoManager() const override { return undo; }
    std::string displayName() const override { return "Show"; }
    void countEdit() override { ++editsCounted; }
    int editsCounted = 0;
};

class SceneFixture : public ::testing::Test {
protected:
    SceneFixture() {
        scene->setDocument(document);
        scene->setPlayerDirectory(directory);
    }

    std::shared_ptr<PlayerGroup> mainGroup() const { return scene->groups().front(); }
    UndoManager& undo() const { return *document->undo; }

    // A player named `name` appended to `group` (the main group when none), with `record`'s settings.
    std::shared_ptr<Player> addPlayer(const std::string& name, std::shared_ptr<PlayerGroup> group = nullptr,
                                      PlayerData record = {}) {
        if (!group)
            group = mainGroup();
        record.name = name;
        auto index = scene->insertPlayer(record, group, false, nullptr);
        return group->players()[index];
    }

    std::shared_ptr<PlayerGroup> addGroup(const std::string& name) {
        return scene->groups()[scene->addGroup(name, 0, true, nullptr)];
    }

    // Lets every pending push and its acknowledgement timer run out, then forgets what was sent.
    void settle() {
        main.queue.drain();
        main.clock.advance(Seconds(1));
        main.queue.drain();
        directory->clear();
    }

    FakeMainThread main;
    std::shared_ptr<Scene> scene = Scene::make(nullptr);
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();
    std::shared_ptr<RecordingPlayerDirectory> directory = std::make_shared<RecordingPlayerDirectory>();
};

} // namespace tandrel
