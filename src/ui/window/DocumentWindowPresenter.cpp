/*
 * Keeps the window's document, the compositor of its selected item and the window's own layout
 * fields, and answers each part of the window's state by reading them afresh. state() gathers
 * every part at once, and the window can also ask for one part alone when only that part changed.
 * Commands go through perform, which checks each one against commands() before acting. setDocument
 * and setOnline are the only places that move the current scene, and the layout toggles only
 * change fields that the window reads back.
 */
#include "ui/window/DocumentWindowPresenter.h"

#include "app/CurrentScene.h"
#include "document/SceneDocument.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/foundation/UndoManager.h"
#include "ui/window/DocumentCommands.h"

#include <filesystem>

namespace tandrel {

DocumentWindowPresenter::DocumentWindowPresenter(CurrentScene* currentScene, CompositorFactory factory)
    : currentScene_(currentScene), makeCompositor_(std::move(factory)) {}

void DocumentWindowPresenter::setDocument(std::shared_ptr<SceneDocument> document) {
    // The same pointer does nothing, so a repeated call neither takes the scene offline nor drops
    // the compositor.
    if (document == document_)
        return;
    auto previous = std::move(document_);
    // The old document's scene goes offline only when it is the current one, so another window's
    // current scene is left alone.
    if (previous && currentScene_ && currentScene_->scene() == previous->scene())
        currentScene_->setScene(nullptr);
    document_ = std::move(document);
    // Without a document the compositor is dropped. With one, the new document's scene always
    // becomes current, and the old compositor stays until makeCompositor replaces it.
    if (!document_)
        compositor_.reset();
    else if (currentScene_)
        currentScene_->setScene(document_->scene());
}

void DocumentWindowPresenter::selectDefaultPlayer() {
    // An existing selection is kept. Otherwise the last selected item is used, then the first
    // group; a scene with neither leaves nothing selected.
    if (!document_ || document_->selectedPlayer())
        return;
    std::shared_ptr<PlayerItem> candidate = document_->lastSelectedPlayer();
    if (!candidate && !document_->scene()->groups().empty())
        candidate = document_->scene()->groups().front();
    if (candidate)
        document_->setSelectedPlayer(std::move(candidate));
}

void DocumentWindowPresenter::makeCompositor() {
    // Without a document the old compositor stays. The factory gets the selected item, which may
    // be none.
    if (document_)
        compositor_ = makeCompositor_(document_->selectedPlayer(), document_);
}

// --- State ---

DocumentWindowState DocumentWindowPresenter::state() const {
    // Each field is computed again on every call, so a full state costs what all the parts cost
    // together.
    return {.title = title(),
            .edited = isEdited(),
            .inspectorPane = inspectorPane_,
            .playerListCollapsed = playerListCollapsed_,
            .playerPaneLabel = playerPaneLabel(),
            .itemPaneLabel = itemPaneLabel(),
            .playback = playback(),
            .online = isOnline(),
            .cues = cues(),
            .commands = commands()};
}

std::optional<std::string> DocumentWindowPresenter::title() const {
    return document_ ? std::optional(document_->displayName()) : std::nullopt;
}

bool DocumentWindowPresenter::isEdited() const {
    return document_ && document_->isDocumentEdited();
}

std::string DocumentWindowPresenter::playerPaneLabel() const {
    // While typing, the label that setTyping saved wins, so the heading stays put even though the
    // selection moves.
    if (typedPlayerLabel_)
        return *typedPlayerLabel_;
    auto selected = document_ ? document_->selectedPlayer() : nullptr;
    return std::string(selected ? selected->kindDisplayName() : "Player");
}

std::string DocumentWindowPresenter::itemPaneLabel() const {
    if (typedItemLabel_)
        return *typedItemLabel_;
    // The label is "Cue" only when the compositor's first selected item is a CueMark. With no
    // compositor or an empty selection it is "Slide".
    const bool cueMark = compositor_ && !compositor_->selectedItems().empty() &&
                         dynamic_cast<const CueMark*>(compositor_->selectedItems().front().get());
    return cueMark ? "Cue" : "Slide";
}

PlaybackDisplay DocumentWindowPresenter::playback() const {
    // Without a document no track is active, and isPlayingAnywhere is given null.
    const auto tracks = document_ ? document_->activeSpecialTracks() : std::set<SpecialTrack>{};
    PlaybackDisplay display;
    display.paused = !isPlayingAnywhere(document_.get());
    display.idTrack = tracks.contains(SpecialTrack::id);
    display.blankTrack = tracks.contains(SpecialTrack::blank);
    // The segment follows a fixed priority: the ID track, then the blank track, then paused. With
    // ID and blank both active it is 0. With neither active and some group playing it is -1, so no
    // segment is selected.
    if (display.idTrack)
        display.trackSegment = 0;
    else if (display.blankTrack)
        display.trackSegment = 1;
    else
        display.trackSegment = display.paused ? 2 : -1;
    return display;
}

bool DocumentWindowPresenter::isOnline() const {
    // A window without a CurrentScene passes null as the current scene.
    return tandrel::isOnline(document_.get(), currentScene_ ? currentScene_->scene().get() : nullptr);
}

std::vector<std::shared_ptr<Cue>> DocumentWindowPresenter::cues() const {
    return document_ ? document_->scene()->cues() : std::vector<std::shared_ptr<Cue>>{};
}

WindowState DocumentWindowPresenter::commands() const {
    WindowState state;
    state.hasDocument = document_ != nullptr;
    state.hasGroups = document_ && !document_->scene()->groups().empty();
    state.hasPlayerItem = compositor_ && compositor_->player();
    state.online = isOnline();
    // At most one entry is true, the shown pane's, and none when the inspector is collapsed. The
    // index is cast to InspectorPane, so the array's order must follow the enum's.
    for (std::size_t pane = 0; pane < state.inspectorShown.size(); ++pane)
        state.inspectorShown[pane] = inspectorPane_ == InspectorPane(pane);
    state.playerListCollapsed = playerListCollapsed_;
    // The names are filled only when undo or redo is possible.
    if (auto undo = document_ ? document_->undoManager() : nullptr) {
        if (undo->canUndo())
            state.undoActionName = undo->undoActionName();
        if (undo->canRedo())
            state.redoActionName = undo->redoActionName();
    }
    // This asks the disk on every call: a directory named Media must exist under the document's
    // path right now.
    state.hasMediaFolder =
        document_ && document_->fileURL() && std::filesystem::is_directory(*document_->fileURL() / "Media");
    return state;
}

// --- Layout ---

void DocumentWindowPresenter::toggleInspector(InspectorPane pane) {
    // Toggling the shown pane collapses the inspector; any other pane replaces the shown one.
    inspectorPane_ = inspectorPane_ == pane ? std::nullopt : std::optional(pane);
}

void DocumentWindowPresenter::showInspector(InspectorPane pane) {
    // A collapsed inspector stays collapsed, and while typing the shown pane is kept.
    if (inspectorPane_ && !typing_)
        inspectorPane_ = pane;
}

void DocumentWindowPresenter::setTyping(bool typing) {
    // Both saved labels are cleared on every call, so leaving the field (false) lets the labels
    // follow the selection again. The reset comes before the capture, so the label captured is the
    // live one and not an older saved one.
    typing_ = typing;
    typedPlayerLabel_.reset();
    typedItemLabel_.reset();
    // A cue's mark held in the item pane is still headed "Cue" when the cue moved the list to a slide.
    if (typing && inspectorPane_ == InspectorPane::player)
        typedPlayerLabel_ = playerPaneLabel();
    else if (typing && inspectorPane_ == InspectorPane::item)
        typedItemLabel_ = itemPaneLabel();
}

// --- Input ---

DocumentWindowPresenter::Outcome DocumentWindowPresenter::perform(DocumentCommand command) {
    // A refused command changes nothing. Undo and redo below dereference document_ and its undo
    // manager, so they rely on validation refusing them when there is no document.
    if (!validate(command, commands()).enabled)
        return Outcome::refused;
    // The compositor may be null, and it is passed as-is to the playback functions.
    auto* compositor = compositor_.get();
    switch (command) {
    case DocumentCommand::undo:
        document_->undoManager()->undo();
        break;
    case DocumentCommand::redo:
        document_->undoManager()->redo();
        break;
    case DocumentCommand::turnOnline:
        setOnline(true);
        break;
    case DocumentCommand::turnOffline:
        setOnline(false);
        break;
    case DocumentCommand::togglePlayPause:
        togglePlayPause(document_.get());
        break;
    case DocumentCommand::togglePlaySlide:
        togglePlaySlide(compositor);
        break;
    case DocumentCommand::rewindTrack:
        rewindTrack(document_.get());
        break;
    case DocumentCommand::restartTrack:
        restartTrack(document_.get(), compositor);
        break;
    case DocumentCommand::rewindSlide:
        rewindSlide(compositor);
        break;
    case DocumentCommand::goNextSlide:
        goToNeighbourSlide(compositor, Direction::next);
        break;
    case DocumentCommand::goPreviousSlide:
        goToNeighbourSlide(compositor, Direction::previous);
        break;
    case DocumentCommand::selectIDTrack:
        toggleSpecialTrack(document_.get(), SpecialTrack::id);
        break;
    case DocumentCommand::selectBlankTrack:
        toggleSpecialTrack(document_.get(), SpecialTrack::blank);
        break;
    case DocumentCommand::togglePlayerList:
        togglePlayerList();
        break;
    case DocumentCommand::togglePlayerInspector:
        toggleInspector(InspectorPane::player);
        break;
    case DocumentCommand::toggleLayerInspector:
        toggleInspector(InspectorPane::layer);
        break;
    case DocumentCommand::toggleItemInspector:
        toggleInspector(InspectorPane::item);
        break;
    case DocumentCommand::revealMediaFolder:
        // The presenter only reports this; the window reveals the folder itself.
        return Outcome::revealMediaFolder;
    }
    return Outcome::done;
}

void DocumentWindowPresenter::chooseTrackSegment(int segment) {
    // Segment 0 runs the ID track, 1 the blank track and 2 play/pause. Anything else, including
    // -1, does nothing. For example, clicking segment 2 while paused toggles playback on.
    const DocumentCommand commands[] = {DocumentCommand::selectIDTrack, DocumentCommand::selectBlankTrack,
                                        DocumentCommand::togglePlayPause};
    if (segment >= 0 && segment < 3)
        perform(commands[segment]);
}

bool DocumentWindowPresenter::chooseInspectorSegment(int segment) {
    // Segments 0 to 2 map straight onto InspectorPane values. Out of range returns false so the
    // window can beep.
    if (segment < 0 || segment >= 3)
        return false;
    toggleInspector(InspectorPane(segment));
    return true;
}

void DocumentWindowPresenter::goToCue(std::string_view identifier) {
    // An identifier with no cue, or a window with no document, does nothing.
    if (auto cue = document_ ? document_->scene()->cue(identifier) : nullptr)
        document_->scene()->goToCue(*cue);
}

bool DocumentWindowPresenter::performCueKey(std::string_view text) {
    // cueForKey maps the typed text to a cue. The result is true only when a cue was performed, so
    // otherwise the caller passes the key on.
    auto cue = document_ ? cueForKey(*document_->scene(), text) : nullptr;
    if (cue)
        document_->scene()->goToCue(*cue);
    return cue != nullptr;
}

void DocumentWindowPresenter::setOnline(bool online) {
    // A window without a CurrentScene never goes online or offline.
    if (!currentScene_)
        return;
    // Going online makes this document's scene current, or clears the current scene when there is
    // no document. Going offline clears it only when this document's scene is the current one.
    if (online)
        currentScene_->setScene(document_ ? document_->scene() : nullptr);
    else if (document_ && currentScene_->scene() == document_->scene())
        currentScene_->setScene(nullptr);
}

} // namespace tandrel
