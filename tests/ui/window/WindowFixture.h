/*
 * Support for the window tests: makeWindow hands each window the fixture's in-memory defaults, its
 * current scene and a factory whose compositors land in `compositors`, so a test reaches the one
 * the window made last through compositors.back(). makeDocument builds scenes of a chosen shape.
 * The destructor clears the static current scene, so no test sees the one before it.
 */
#pragma once
// A document window on the offscreen platform, with a compositor that records what the window
// asks of it instead of playing, and a quiet current scene.
#include "app/CurrentScene.h"
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/UserDefaults.h"
#include "model/records/PlayerData.h"
#include "support/StagingAreaFixture.h"
#include "support/widgets/WidgetTestApplication.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/window/SceneDocumentWindowController.h"

namespace tandrel::test {

// Serves CurrentScene as both its scene directory and its media server: every call does nothing,
// and directory() gives null.
struct QuietNetwork final : SceneDirectory, SceneMediaServer {
    void stop() override {}
    void setScene(const std::shared_ptr<Scene>&) override {}
    void start() override {}
    std::shared_ptr<PlayerDirectory> directory() override { return nullptr; }
    void serve(const std::shared_ptr<Scene>&) override {}
};

// Plays nothing: its current slide is whatever the test sets; neighbours wrap like the engine's.
class RecordingCompositor final : public WindowCompositor {
public:
    explicit RecordingCompositor(std::shared_ptr<PlayerItem> player) : player_(std::move(player)) {}
    std::shared_ptr<PlayerItem> player() const override { return player_; }
    std::shared_ptr<Slide> currentSlide() const override { return current; }
    // Neighbours wrap around the played composition's slides through step, so the last slide's
    // next is the first.
    std::shared_ptr<Slide> slideAfter(const std::shared_ptr<Slide>& slide) const override {
        return step(slide, 1);
    }
    std::shared_ptr<Slide> slideBefore(const std::shared_ptr<Slide>& slide) const override {
        return step(slide, -1);
    }
    // Only records the requested number; the second argument is dropped and `current` stays
    // unchanged.
    void goToSlide(std::optional<std::int64_t> number, std::optional<double>) override {
        wentTo.push_back(number);
    }
    std::shared_ptr<Composition> playedComposition() const override { return player_->composition(); }
    const std::vector<std::shared_ptr<Item>>& selectedItems() const override { return selected; }
    void setSelectedItems(std::vector<std::shared_ptr<Item>> items) override { selected = std::move(items); }
    // Besides a test writing `current` directly, this is the only way the current slide changes.
    void showSlide(const std::shared_ptr<Slide>& slide) override { current = slide; }
    double canvasAspect() const override { return 16.0 / 9.0; }
    std::optional<std::string> playerID() const override { return std::nullopt; }
    const std::vector<std::shared_ptr<Layer>>& selectedLayers() const override { return layers; }
    void setSelectedLayers(std::vector<std::shared_ptr<Layer>> chosen) override {
        layers = std::move(chosen);
    }
    void updateLoadingState() override {}
    ObjectIdentity notificationSender() const override { return this; }

    std::shared_ptr<Slide> current;
    std::vector<std::optional<std::int64_t>> wentTo;
    std::vector<std::shared_ptr<Item>> selected;
    std::vector<std::shared_ptr<Layer>> layers;

private:
    // A slide not in the list, or an empty list, gives null before any modulo. With 3 slides and
    // the first one, stepping by -1 gives (0 - 1 + 3) % 3 = 2, the last slide; adding count keeps
    // the left side non-negative.
    std::shared_ptr<Slide> step(const std::shared_ptr<Slide>& slide, int by) const {
        const auto& slides = player_->composition()->slides();
        auto found = std::find(slides.begin(), slides.end(), slide);
        if (found == slides.end())
            return nullptr;
        const auto count = std::ptrdiff_t(slides.size());
        return slides[std::size_t(((found - slides.begin()) + by + count) % count)];
    }
    std::shared_ptr<PlayerItem> player_;
};

class WindowTest : public StagingAreaFixture {
protected:
    // Called before any test body, so the application exists before makeWindow builds widgets.
    WindowTest() { widgetTestApplication(); }
    ~WindowTest() override { Scene::setCurrent(nullptr); }

    std::unique_ptr<SceneDocumentWindowController> makeWindow() {
        return std::make_unique<SceneDocumentWindowController>(defaults, &current, recordingCompositors());
    }
    // Makes recording compositors, each kept in `compositors`.
    CompositorFactory recordingCompositors() {
        // The document argument is ignored; each compositor only knows its player.
        return [this](std::shared_ptr<PlayerItem> player, const std::shared_ptr<SceneDocument>&) {
            auto made = std::make_shared<RecordingCompositor>(std::move(player));
            compositors.push_back(made);
            return made;
        };
    }
    // A document whose scene has `groups` groups of `players` players each, and `cues` cues.
    static std::shared_ptr<SceneDocument> makeDocument(int groups, int players = 1, int cues = 0) {
        auto document = SceneDocument::make();
        auto& scene = *document->scene();
        // Removes the groups a new document starts with, so the scene ends with exactly `groups`
        // groups.
        while (!scene.groups().empty())
            scene.removeGroup(0, nullptr);
        for (int group = 0; group < groups; ++group) {
            // Groups are named from 1 at positions from 0, so makeDocument(2) gives "Group 1" and
            // "Group 2".
            scene.addGroup("Group " + std::to_string(group + 1), std::size_t(group), true, nullptr);
            for (int player = 0; player < players; ++player)
                scene.insertPlayer(PlayerData{}, scene.groups().back(), false, nullptr);
        }
        // Cue ids count from 0 and names from 1: three cues give cue0 to cue2 named "Cue 1" to
        // "Cue 3".
        for (int cue = 0; cue < cues; ++cue)
            scene.insertCue("cue" + std::to_string(cue), "Cue " + std::to_string(cue + 1), std::size_t(cue),
                            true, nullptr);
        return document;
    }

    UserDefaults defaults{std::make_unique<InMemoryUserDefaultsStorage>()};
    QuietNetwork network;
    // Declared after `network` because it takes it by reference twice; that member order keeps it
    // built first.
    CurrentScene current{network, network};
    std::vector<std::shared_ptr<RecordingCompositor>> compositors;
};

} // namespace tandrel::test
