#pragma once
// The base of every pane that shows something of one player item (a screen or a group): it follows
// the document's selected player, or a player set directly, and ends every change of it in the
// refresh hooks below, which a pane overrides. It never polls: each followed object's notifications
// are observed through tokens the controller owns, moved whenever the object changes, so a pane
// that is gone is never called. Main thread only.
#include "model/foundation/ScopedObserver.h"

#include <cstdint>
#include <memory>

namespace tandrel {

class PlayerItem;
class SceneDocument;

class PlayerRelatedViewController {
public:
    virtual ~PlayerRelatedViewController() = default;

    // Runs the hooks once with whatever is followed; a pane calls it when it has been built.
    virtual void viewDidLoad();

    // Follows `document`'s selected player from now on (none: follows nothing).
    void sceneDocumentDidChange(std::shared_ptr<SceneDocument> document);
    const std::shared_ptr<SceneDocument>& document() const { return document_; }

    const std::shared_ptr<PlayerItem>& player() const { return player_; }
    // The same item again changes nothing; another re-observes it and runs the player hooks.
    virtual void setPlayer(std::shared_ptr<PlayerItem> player);

    // The operator began typing a name or value for what the pane shows: until endTyping the pane
    // stays on it, whatever moves the selection meanwhile (a cue performed from the remote or the
    // cue strip), so that the rest of the typing and its commit reach the item it was begun for.
    void beginTyping() { typing_ = true; }
    // The text was committed or its field left: the pane takes the selection as it is now. True
    // when it then shows something else than what the typing was for.
    bool endTyping();
    bool isTyping() const { return typing_; }

protected:
    // Takes what the pane follows afresh from the document (and, in a subclass, the compositor).
    virtual void followSelection() { updatePlayerForDocument(); }
    // Whether a selection that moved must wait for the typing's end, which then takes it.
    bool waitsForTyping() {
        missedSelection_ = missedSelection_ || typing_;
        return typing_;
    }

    // What the pane shows (its player, item or layers) is now another one.
    void noteSubjectChange() { ++subjectChanges_; }

    // The player's playing state changed ("playerStateDidChange"), or the player did.
    virtual void udpateForPlayerState() {}
    // The player's settings changed ("playerDataDidChange"), or the player did.
    virtual void udpateForPlayerData() {}
    // Never called by the base: a pane that splits its refresh calls it from udpateForPlayerData.
    virtual void updateForContentData() {}

private:
    void updatePlayerForDocument();

    std::shared_ptr<SceneDocument> document_;
    std::shared_ptr<PlayerItem> player_;
    bool typing_ = false;
    bool missedSelection_ = false;
    std::uint64_t subjectChanges_ = 0;
    ScopedObserver documentObserver_;
    ScopedObserver playerStateObserver_;
    ScopedObserver playerDataObserver_;
};

} // namespace tandrel
