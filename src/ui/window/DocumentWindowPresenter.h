#pragma once
// What the document window shows and does, without widgets. It holds the window's document, the
// compositor of its selected player item and the window's own layout (which inspector pane shows,
// whether the player list is collapsed), and answers the window's state as one struct: title, panes,
// the toolbar's play, track and network displays, the inspector segments' labels, the cues the
// toolbar and menus list and what the commands' validation reads. The window forwards its commands
// and input here; it keeps the document's scene current while the window is online. Main thread only.
#include "ui/editing/SceneDocumentController.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/window/CommandValidation.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

class Cue;
class CurrentScene;
class SceneDocument;

// The toolbar's play and special-track displays.
struct PlaybackDisplay {
    // No group plays: the play button is checked and says "Paused".
    bool paused = true;
    // The track control's segment: 0 the ID track, 1 the blank track, 2 paused; -1 none.
    int trackSegment = 2;
    bool idTrack = false;
    bool blankTrack = false;

    friend bool operator==(const PlaybackDisplay&, const PlaybackDisplay&) = default;
};

struct DocumentWindowState {
    // The document's name; none without a document.
    std::optional<std::string> title;
    bool edited = false;
    // The one inspector pane shown; none collapses the inspector column.
    std::optional<InspectorPane> inspectorPane = InspectorPane::player;
    bool playerListCollapsed = false;
    // The inspector segments' labels: the selected item's kind, and "Cue" or "Slide" for the
    // previewed selection.
    std::string playerPaneLabel = "Player";
    std::string itemPaneLabel = "Slide";
    PlaybackDisplay playback;
    bool online = false;
    std::vector<std::shared_ptr<Cue>> cues;
    // What the commands' validation reads.
    WindowState commands;
};

class DocumentWindowPresenter {
public:
    // `currentScene` none: the window is never online.
    DocumentWindowPresenter(CurrentScene* currentScene, CompositorFactory factory);

    const std::shared_ptr<SceneDocument>& document() const { return document_; }
    const std::shared_ptr<WindowCompositor>& compositor() const { return compositor_; }

    // Nothing for the document already held. The scene of the document let go of goes offline when
    // it was current (another window's stays); the new document's scene becomes current.
    void setDocument(std::shared_ptr<SceneDocument> document);
    // With no player item selected: the last selected one, else the first group.
    void selectDefaultPlayer();
    // A new compositor for the document's selected player item, also for the item already previewed.
    void makeCompositor();

    DocumentWindowState state() const;
    // Parts of the state, for the displays that follow one kind of change.
    std::optional<std::string> title() const;
    bool isEdited() const;
    std::optional<InspectorPane> inspectorPane() const { return inspectorPane_; }
    bool isPlayerListCollapsed() const { return playerListCollapsed_; }
    std::string playerPaneLabel() const;
    std::string itemPaneLabel() const;
    PlaybackDisplay playback() const;
    bool isOnline() const;
    std::vector<std::shared_ptr<Cue>> cues() const;
    WindowState commands() const;

    // --- Layout ---
    // Shows `pane` alone, or hides it when it shows.
    void toggleInspector(InspectorPane pane);
    // Shows `pane` alone, unless the inspector is collapsed or text is being typed in the shown
    // pane: what asks meanwhile is the show moving a list (a cue), not the operator, who would have
    // left the field first.
    void showInspector(InspectorPane pane);
    // The operator began typing a name or value in the shown pane (true), or committed or left it.
    // Meanwhile that pane's label stays as it was, as the pane stays on its item.
    void setTyping(bool typing);
    void togglePlayerList() { playerListCollapsed_ = !playerListCollapsed_; }

    // --- Input ---
    enum class Outcome { refused, done, revealMediaFolder };
    // Runs an enabled command; revealing the media folder is left to the window.
    Outcome perform(DocumentCommand command);
    // The track control's segments run the ID, blank and pause commands.
    void chooseTrackSegment(int segment);
    // The inspector control's segments toggle their panes; false for no segment.
    bool chooseInspectorSegment(int segment);
    // Performs the cue of `identifier`; a cue that is gone does nothing.
    void goToCue(std::string_view identifier);
    // Performs the cue a typed digit names; false when it names none.
    bool performCueKey(std::string_view text);

    // The window takes over as the one online (the window that was closed).
    void takeOverCurrentScene() { setOnline(true); }

private:
    void setOnline(bool online);

    CurrentScene* currentScene_;
    CompositorFactory makeCompositor_;
    std::shared_ptr<SceneDocument> document_;
    std::shared_ptr<WindowCompositor> compositor_;
    std::optional<InspectorPane> inspectorPane_ = InspectorPane::player;
    bool typing_ = false;
    // The labels of the pane typed in, as they were when the typing began.
    std::optional<std::string> typedPlayerLabel_;
    std::optional<std::string> typedItemLabel_;
    bool playerListCollapsed_ = false;
};

} // namespace tandrel
