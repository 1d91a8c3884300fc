#pragma once
// The window of one scene document: a toolbar and a split view of five panes (player list, layer
// list, preview, slide list, inspector). Its presenter decides what
// it shows and runs its commands; the window applies that state to its widgets, hands the document
// and the compositor of the selected player item on to the panes, keeps the inspector in step with
// the focused list, and forwards its menus, toolbar controls and keys. Main thread only.
#include "model/foundation/ScopedObserver.h"
#include "ui/editing/SceneDocumentController.h"
#include "ui/editing/WindowCompositor.h"
#include "ui/window/CommandValidation.h"
#include "ui/window/DocumentCommands.h"
#include "ui/window/DocumentSplitView.h"
#include "ui/window/DocumentWindowPresenter.h"
#include "ui/window/ImportNotice.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QMenuBar;
class QToolBar;

namespace tandrel {

class Cue;
class CurrentScene;
class DocumentToolbar;
class FieldFocusGuard;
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
    // `currentScene` none: the window is never online.
    SceneDocumentWindowController(UserDefaults& defaults, CurrentScene* currentScene,
                                  CompositorFactory factory, QWidget* parent = nullptr);
    ~SceneDocumentWindowController() override;

    // SceneDocumentController
    std::shared_ptr<SceneDocument> sceneDocument() const override { return presenter_.document(); }
    std::shared_ptr<WindowCompositor> compositor() const override { return presenter_.compositor(); }
    // Shows one inspector pane alone, unless the whole inspector is hidden.
    void showInspector(InspectorPane pane) override;
    void setTyping(bool typing) override;

    // Setting the same document again changes nothing; none stops observing and takes the scene
    // offline when it was current.
    void setDocument(std::shared_ptr<SceneDocument> document);

    // Makes the window's scene the current one: the window that was online closed.
    void takeOverCurrentScene() { presenter_.takeOverCurrentScene(); }
    // Counts up each time a window becomes key: the latest is the window last worked in.
    std::uint64_t keyTurn() const { return keyTurn_; }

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
    QSplitter& splitter() const { return *split_; }
    PlayerListPane& playerList() const { return split_->playerList(); }
    LayerListPane& layerList() const { return split_->layerList(); }
    PreviewPane& preview() const { return split_->preview(); }
    SlideListPane& slideList() const { return split_->slideList(); }
    InspectorView& inspector() const { return split_->inspector(); }
    DocumentToolbar& toolbarItems() const { return *toolbarItems_; }
    QToolBar& toolbar() const { return *toolbar_; }
    QMenu& insertCueMenu() const { return *insertCueMenu_; }
    bool isInspectorCollapsed() const;
    bool isPlayerListCollapsed() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The first showing fills the free area of the screen the window opens on.
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A new palette (the appearance setting) redraws the symbols in its text colour; becoming key
    // counts a key turn and leaves the current scene where it is.
    void changeEvent(QEvent* event) override;

private:
    void makePanes(UserDefaults& defaults);
    void makeToolbar();
    void makeActions();
    void startObserving(const std::shared_ptr<SceneDocument>& document);
    void updateForSelectedPlayer();
    void focusDidChange(QWidget* now);
    ListOutlineView* list(int index) const;

    // Applying the presenter's state: all of it, or what one kind of change moves.
    void apply(const DocumentWindowState& state);
    void applyCommandResults();
    void updatePanes();
    void updatePaneLabels();
    void updatePlayback();
    void applyTitle(const std::optional<std::string>& title, bool edited);
    void applyPanes(std::optional<InspectorPane> inspectorPane, bool playerListCollapsed);
    void applyPaneLabels(const std::string& player, const std::string& item);
    void applyCommands(const WindowState& state);
    void applyPlayback(const PlaybackDisplay& display);
    void applyOnline(bool online);
    void applyCues(const std::vector<std::shared_ptr<Cue>>& cues);
    // The import notice goes and comes in the notice bar without taking the place of another word
    // shown since, nor hiding one.
    void applyImportNotice(const ImportNoticeState& state);

    DocumentWindowPresenter presenter_;
    std::function<bool()> closeHandler_;
    std::uint64_t keyTurn_ = 0;
    std::function<void()> beep_;

    FieldFocusGuard* focusGuard_ = nullptr;
    DocumentSplitView* split_ = nullptr;
    NoticeBar* notices_ = nullptr;
    std::unique_ptr<ImportNotice> importNotice_;
    // What the bar was last given of the imports; empty: nothing.
    QString importNoticeText_;
    QPointer<CueListPopover> cueList_;
    DocumentToolbar* toolbarItems_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMenu* insertCueMenu_ = nullptr;
    std::map<DocumentCommand, QAction*> actions_;
    bool shownBefore_ = false;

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
