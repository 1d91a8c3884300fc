/*
 * Implements the player-following base class. The document's selection notification drives
 * updatePlayerForDocument, which is held back while the operator is typing. setPlayer swaps the
 * observers on the player and runs both player hooks.
 */
#include "ui/editing/PlayerRelatedViewController.h"

#include "document/SceneDocument.h"
#include "model/PlayerItem.h"

#include <utility>

namespace tandrel {

void PlayerRelatedViewController::viewDidLoad() {
    udpateForPlayerState();
    udpateForPlayerData();
}

void PlayerRelatedViewController::sceneDocumentDidChange(std::shared_ptr<SceneDocument> document) {
    // The old observer is dropped before document_ changes, so a notification from the old
    // document can no longer reach this pane.
    documentObserver_ = {};
    document_ = std::move(document);
    updatePlayerForDocument();
    if (document_)
        documentObserver_ =
            ScopedObserver(std::string(SceneDocument::selectedPlayerDidChangeNotification), document_,
                           [this](const Notification&) { updatePlayerForDocument(); });
}

// Compares the change counter around the deferred followSelection. Example: if a selection missed
// during typing now picks another player, setPlayer bumps subjectChanges_ and true is returned.
bool PlayerRelatedViewController::endTyping() {
    typing_ = false;
    const std::uint64_t changesBefore = subjectChanges_;
    if (std::exchange(missedSelection_, false))
        followSelection();
    return subjectChanges_ != changesBefore;
}

void PlayerRelatedViewController::updatePlayerForDocument() {
    if (waitsForTyping())
        return;
    setPlayer(document_ ? document_->selectedPlayer() : nullptr);
}

void PlayerRelatedViewController::setPlayer(std::shared_ptr<PlayerItem> player) {
    if (player == player_)
        return;
    // Counted before the swap so that endTyping can tell the pane moved to another subject.
    noteSubjectChange();
    player_ = std::move(player);
    playerStateObserver_ = {};
    playerDataObserver_ = {};
    if (player_) {
        playerStateObserver_ = ScopedObserver(std::string(PlayerItem::stateDidChangeNotification), player_,
                                              [this](const Notification&) { udpateForPlayerState(); });
        playerDataObserver_ = ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), player_,
                                             [this](const Notification&) { udpateForPlayerData(); });
    }
    // The hooks run even when the new player is null, so panes can clear what they show.
    udpateForPlayerState();
    udpateForPlayerData();
}

} // namespace tandrel
