#pragma once

// A group of screens: it owns its players and the one composition they all show, and its own
// record carries the settings its players inherit. When its composition changes it keeps its
// screens on the slides they show, takes the change into its next state, stores the composition's state in
// its record and hands the change on to its players (on the next main-queue turn while a coalescing level is
// open, so a burst of edits reaches each screen once). The change is an edit of the show the moment the
// group takes it in, though its record follows with the hand-on: the document counts it then, so that a
// save or close key typed in the same turn (a layer's Delete, an undo, then Ctrl+S) finds the show
// edited, and the record's write is not counted again. Main thread only.

#include "model/PlayerItem.h"
#include "model/foundation/ScopedObserver.h"

#include <memory>
#include <vector>

namespace tandrel {

class PlayerGroup final : public PlayerItem {
    struct Private {};

public:
    static constexpr std::string_view defaultGroupName = "Main Group";

    // The composition starts from the record's composition state, else from its legacy composition,
    // else empty; it is not written back into the record.
    static std::shared_ptr<PlayerGroup> make(const std::shared_ptr<Scene>& scene, PlayerData data);
    PlayerGroup(Private, std::weak_ptr<Scene> scene, PlayerData data);
    ~PlayerGroup() override;

    // A group record with a new upper-case UUID, the given name and every setting unset.
    static PlayerData makeRecord(std::optional<std::string> name);

    const std::vector<std::shared_ptr<Player>>& players() const { return players_; }
    std::optional<std::size_t> indexOfPlayer(const Player& player) const;

    // PlayerItem
    std::span<const std::shared_ptr<Player>> children() const override { return players_; }
    std::shared_ptr<Composition> composition() const override { return composition_; }
    std::string_view kindDisplayName() const override { return "Group"; }
    // The screen size multiplied out over the own grid, when the own slicing is a grid.
    Size canvasSize() const override;

protected:
    std::string defaultName() const override { return std::string(defaultGroupName); }
    void handOnContentChange() override;

private:
    friend class Scene; // the scene edits the player list
    std::vector<std::shared_ptr<Player>>& mutablePlayers() { return players_; }

    void observeComposition();
    void handleCompositionChange();
    void applyCompositionChange();
    // The group and each screen stay on the slide they showed when slides come and go around it; a
    // screen whose slide went goes to the next one that is left, else the last.
    void keepSlidesInPlace();

    // The slides' identifiers as the screens' slide numbers last counted them.
    std::vector<std::string> countedSlides_;
    // The change waiting to be handed on was counted as an edit already.
    bool pendingEditCounted_ = false;

    std::vector<std::shared_ptr<Player>> players_;
    std::shared_ptr<Composition> composition_;
    ScopedObserver compositionObserver_;
};

} // namespace tandrel
