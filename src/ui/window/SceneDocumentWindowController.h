#pragma once
// The window of one scene document: a toolbar and a split view of five panes (player list, layer
// list, preview, slide list, inspector; sizes kept under "MainSplit"). It keeps the document's
// selected player item and a compositor that previews it (a new one on every selection change),
// hands both on to the panes, makes its scene the application's current scene when it receives its
// document, keeps the inspector in step with the focused list, and runs the window's commands with
// their menus, toolbar displays and keys. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/SceneDocumentController.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/window/CommandValidation.h"
#include "ui/window/DocumentCommands.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QMenuBar;
class QSplitter;
class QToolBar;

namespace tandrel {

class CurrentScene;
class DocumentToolbar;
class InspectorView;
class LayerListPane;
class ListOutlineView;
class NoticeBar;
class PlayerListPane;
class PreviewPane;
class SlideListPane;
class CueListPopover;
class UserDefaults;

class SceneDocumentWindowController final : public QMainWindow, public SceneDocumentController {
    Q_OBJECT

public:
    static constexpr const char* splitAutosaveKey = "MainSplit";

    // `currentScene` none: the window is never online.
    SceneDocumentWindowController(UserDefaults& defaults, CurrentScene* currentScene,
                                  CompositorFactory factory, QWidget* parent = nullptr);
    ~SceneDocumentWindowController() override;

    // SceneDocumentController
    std::shared_ptr<SceneDocument> sceneDocument() const override { return document_; }
    std::shared_ptr<WindowCompositor> compositor() const override { return compositor_; }
    // Shows one inspector pane alone, unless the whole inspector is hidden.
    void showInspector(InspectorPane pane) override;

    // Setting the same document again changes nothing; none stops observing and takes the scene
    // offline when it was current.
    void setDocument(std::shared_ptr<SceneDocument> document);

    // Brings the title (the document's name, the edited mark) up to date after a save.
    void documentDidSave();
    // Tells the operator something in a bar above the panes, without taking focus or keys.
    void showNotice(const QString& message);
    NoticeBar& noticeBar() const { return *notices_; }
    // What runs when the window is asked to close: true lets it close.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }
    // The sound of a refused command (the system beep unless replaced).
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    // The window's own menus, added to `menuBar` (the application's menus come first).
    void addMenus(QMenuBar& menuBar);

    // --- Commands ---
    QAction* action(DocumentCommand command) const { return actions_.at(command); }
    WindowState windowState() const;
    void perform(DocumentCommand command);
    // Runs every command's validation on its action.
    void updateActions();
    void toggleInspector(InspectorPane pane);
    void togglePlayerList();
    // Opens the document's media folder; the operator is told when nothing could show it.
    void revealMediaFolder();
    void moveFocusBetweenLists(Direction direction);
    // The cue whose identifier the sender carries gets a cue mark at the end of the previewed
    // item's slide list; a cue that is gone only beeps.
    void addExistingCue(const QAction& sender);
    // Opens the cue list popover below its toolbar button, or closes the open one.
    void toggleCueList();
    CueListPopover* cueList() const;

    // --- Parts ---
    QSplitter& splitter() const { return *splitter_; }
    PlayerListPane& playerList() const { return *playerList_; }
    LayerListPane& layerList() const { return *layerList_; }
    PreviewPane& preview() const { return *preview_; }
    SlideListPane& slideList() const { return *slideList_; }
    InspectorView& inspector() const { return *inspector_; }
    DocumentToolbar& toolbarItems() const { return *toolbarItems_; }
    QToolBar& toolbar() const { return *toolbar_; }
    QMenu& insertCueMenu() const { return *insertCueMenu_; }
    bool isInspectorCollapsed() const;
    bool isPlayerListCollapsed() const;

    // The inspector column as wide as its widest row needs (it never narrows, so that it does not
    // jump as its content changes), then the other panes fitted around it.
    void fitInspectorWidth();
    // The panes' widths fitted to the window: the preview gives way first, then the slide list, the
    // layer list and the player list, each down to its least width.
    void fitPaneWidths();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The first showing fills the free area of the screen the window opens on.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A new palette (the appearance setting) redraws the symbols in its text colour.
    void changeEvent(QEvent* event) override;

private:
    void makePanes();
    void makeToolbar();
    void makeActions();
    void startObserving();
    void playerListDidChange();
    void updateForSelectedPlayer();
    void updateForSelectedItem();
    void focusDidChange(QWidget* now);
    void updatePlayButton();
    void updateTrackSelection();
    void applyTrackSelection();
    void updateOnlineButton();
    void updateCueList();
    void updateInspectorSegments();
    void updateInspectorSegmentSelection();
    void setOnline(bool online);
    ListOutlineView* list(int index) const;

    UserDefaults& defaults_;
    CurrentScene* currentScene_;
    CompositorFactory makeCompositor_;
    std::shared_ptr<SceneDocument> document_;
    std::shared_ptr<WindowCompositor> compositor_;
    std::function<bool()> closeHandler_;
    std::function<void()> beep_;

    QSplitter* splitter_ = nullptr;
    NoticeBar* notices_ = nullptr;
    PlayerListPane* playerList_ = nullptr;
    LayerListPane* layerList_ = nullptr;
    PreviewPane* preview_ = nullptr;
    SlideListPane* slideList_ = nullptr;
    QPointer<CueListPopover> cueList_;
    InspectorView* inspector_ = nullptr;
    DocumentToolbar* toolbarItems_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* insertCueMenu_ = nullptr;
    std::map<DocumentCommand, QAction*> actions_;
    bool shownBefore_ = false;
    bool paneFitPending_ = false;
    // No widths kept from an earlier run and none dragged yet: the panes share the room from their
    // default widths, so the lists take spare room before the preview does.
    bool defaultPaneWidths_ = true;

    ScopedObserver playerDataObserver_;
    ScopedObserver globalSceneObserver_;
    ScopedObserver selectionObserver_;
    ScopedObserver playerListObserver_;
    ScopedObserver sceneDataObserver_;
    ScopedObserver cueListObserver_;
    ScopedObserver undoObserver_;
    ScopedObserver currentItemObserver_;
};

} // namespace tandrel
