/*
 * The document window. It builds the split panes, the notice bar, the actions and the toolbar,
 * then forwards commands and input to DocumentWindowPresenter and paints the state it answers.
 * setDocument swaps the observers over to the new document's selection, scene and undo manager,
 * and each notification then refreshes only the displays it touches. Digits perform cues only
 * while FieldFocusGuard lets keys reach the show, and Left and Right move the focus between the
 * three lists. The actions must exist before the toolbar, whose network menu takes two of them.
 */
#include "ui/window/SceneDocumentWindowController.h"

#include "app/CurrentScene.h"
#include "document/SceneDocument.h"
#include "model/Cue.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UndoManager.h"
#include "ui/controls/FieldFocusGuard.h"
#include "ui/controls/KeyRepeatsStayInTheirWindow.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/NoticeBar.h"
#include "ui/controls/QtText.h"
#include "ui/controls/ScreenFit.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/CueListPopover.h"
#include "ui/lists/SlideListView.h"
#include "ui/media/FileManagerReveal.h"
#include "ui/window/AlertSheet.h"
#include "ui/window/CueMenu.h"
#include "ui/window/CueSegmentedControl.h"
#include "ui/window/DocumentPanes.h"
#include "ui/window/DocumentToolbar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace tandrel {

SceneDocumentWindowController::SceneDocumentWindowController(UserDefaults& defaults,
                                                             CurrentScene* currentScene,
                                                             CompositorFactory factory, QWidget* parent)
    : QMainWindow(parent), presenter_(currentScene, std::move(factory)), beep_(&QApplication::beep) {
    setObjectName(QStringLiteral("documentWindow"));
    setFocusPolicy(Qt::ClickFocus);
    // The order matters. makeToolbar reads split_'s slide list and the actions made by
    // makeActions, and the focus guard below reads the toolbar's inspector control.
    makePanes(defaults);
    makeActions();
    makeToolbar();
    // Digits perform cues: none typed for a field or the inspector may reach the show.
    focusGuard_ = new FieldFocusGuard(*this);
    focusGuard_->addQuietArea(inspector());
    focusGuard_->addQuietArea(*toolbarItems_->inspectorControl());
    // The three lists and the preview are the areas where digits may perform cues.
    for (QWidget* shown : {static_cast<QWidget*>(list(0)), static_cast<QWidget*>(list(1)),
                           static_cast<QWidget*>(list(2)), static_cast<QWidget*>(&preview())})
        focusGuard_->addShowArea(*shown);
    // Every focus move is checked, so that focus landing in a list shows that list's inspector
    // pane.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusDidChange(now); });
    // The observer is registered with no sender, so a data change from any player item refreshes
    // playback.
    playerDataObserver_ = ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), nullptr,
                                         [this](const Notification&) { updatePlayback(); });
    // The first apply runs with no document, so the window starts from the presenter's defaults.
    apply(presenter_.state());
    fitToScreen(*this, availableScreenArea(*this).size());
}

void SceneDocumentWindowController::showEvent(QShowEvent* event) {
    if (!shownBefore_ && !event->spontaneous()) {
        shownBefore_ = true;
        // The screen may have been chosen since the window was made.
        fitToScreen(*this, availableScreenArea(*this).size());
        // The inspector width is fitted only once, on this first show.
        split_->fitInspectorWidth();
    }
    QMainWindow::showEvent(event);
}

SceneDocumentWindowController::~SceneDocumentWindowController() {
    // QWidget's destructor closes the window, which moves the focus: by then this object is no
    // longer one to tell.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void SceneDocumentWindowController::makePanes(UserDefaults& defaults) {
    // The notice bar sits above the split view, and the split view takes all the stretch.
    split_ = new DocumentSplitView(defaults, this);
    notices_ = new NoticeBar(this);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(notices_);
    layout->addWidget(split_, 1);
    setCentralWidget(content);
}

void SceneDocumentWindowController::showNotice(const QString& message) {
    notices_->showMessage(message);
}

void SceneDocumentWindowController::applyImportNotice(const ImportNoticeState& state) {
    // ours means the bar is visible and shows the text this notice last set.
    const bool ours = !notices_->isHidden() && notices_->message() == importNoticeText_;
    const QString text = state.text ? qt(*state.text) : QString();
    if (text.isEmpty()) {
        // An empty text hides the bar only while it still shows the import text, so another
        // message shown since is never hidden.
        if (ours && !importNoticeText_.isEmpty())
            notices_->hide();
    } else if (importNoticeText_.isEmpty() || ours) {
        // First said, or brought up to date; a word shown since (or the bar closed) stays.
        notices_->showMessage(text);
    }
    // The text is remembered even when it is not shown.
    importNoticeText_ = text;
}

void SceneDocumentWindowController::makeActions() {
    for (const CommandDescription& description : documentCommands()) {
        auto* action = new QAction(qt(description.title), this);
        action->setObjectName(qt(description.name));
        if (!description.shortcut.empty())
            action->setShortcut(QKeySequence(qt(description.shortcut)));
        // Held, a command's key gives it once: each repeat would move the screens again.
        action->setAutoRepeat(false);
        // Checkability is fixed once, from a default WindowState: a command whose validation
        // reports a checked value becomes checkable.
        const CommandState initial = description.validate(WindowState{});
        action->setCheckable(initial.checked.has_value());
        connect(action, &QAction::triggered, this,
                [this, command = description.command] { perform(command); });
        // applyCommands looks each action up with at(), so every command that documentCommands()
        // lists must be stored here.
        actions_[description.command] = action;
        // Adding the action to the window lets its shortcut work without any menu holding it.
        addAction(action);
    }
    insertCueMenu_ = new QMenu(tr("Insert Cue"), this);
    // A disabled "Cues" heading, named by cueMenuMarkerName, starts the menu.
    insertCueMenu_->addAction(tr("Cues"))->setEnabled(false);
    insertCueMenu_->actions().back()->setObjectName(QLatin1String(cueMenuMarkerName));
    // The cues are refreshed every time the menu opens.
    connect(insertCueMenu_, &QMenu::aboutToShow, this, [this] { applyCues(presenter_.cues()); });
}

void SceneDocumentWindowController::makeToolbar() {
    toolbarItems_ = new DocumentToolbar(this);
    toolbar_ = addToolBar(tr("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("documentToolbar"));
    toolbar_->setMovable(false);
    // Only the default items are placed. Their menus are filled below from actions and slide-list
    // commands that already exist.
    toolbarItems_->apply(*toolbar_, defaultToolbarItems());
    auto& items = *toolbarItems_;
    // The network button's menu offers turning online and offline.
    items.networkButton()->menu()->addActions(
        {action(DocumentCommand::turnOnline), action(DocumentCommand::turnOffline)});
    // The slide list's add commands, whichever pane has the focus.
    SlideListView& slides = split_->slideList().list();
    for (SlideListCommand command :
         {SlideListCommand::addBlank, SlideListCommand::addMediaFile, SlideListCommand::addVideoStream,
          SlideListCommand::addCapture, SlideListCommand::addCue})
        items.addButton()->menu()->addAction(slides.action(command));
    items.addButton()->menu()->addSeparator();
    items.addButton()->menu()->addMenu(insertCueMenu_);
    connect(items.playButton(), &QToolButton::clicked, this,
            [this] { perform(DocumentCommand::togglePlayPause); });
    connect(items.resetButton(), &QToolButton::clicked, this,
            [this] { perform(DocumentCommand::rewindTrack); });
    connect(items.idButton(), &QToolButton::clicked, this,
            [this] { perform(DocumentCommand::selectIDTrack); });
    connect(items.blankButton(), &QToolButton::clicked, this,
            [this] { perform(DocumentCommand::selectBlankTrack); });
    connect(items.visibilityButton(), &QToolButton::clicked, this, [this] { togglePlayerList(); });
    connect(items.cueListButton(), &QToolButton::clicked, this, [this] { toggleCueList(); });
    connect(items.trackControl(), &SegmentedControl::segmentClicked, this, [this](int segment) {
        presenter_.chooseTrackSegment(segment);
        // The control selected the clicked segment itself: the displays show the tracks again at
        // once (no change is being coalesced in a click).
        applyCommandResults();
    });
    // The cue strip reports through a plain callback, not a Qt signal.
    items.cuesControl()->cueChosen = [this](const std::string& identifier) {
        presenter_.goToCue(identifier);
    };
    connect(items.inspectorControl(), &SegmentedControl::segmentClicked, this, [this](int segment) {
        // A click outside any segment beeps. The panes are reapplied either way, so the control's
        // own selection is set back to the presenter's pane.
        if (!presenter_.chooseInspectorSegment(segment))
            beep_();
        updatePanes();
    });
}

void SceneDocumentWindowController::addMenus(QMenuBar& menuBar) {
    QAction* before = nullptr;
    // The Edit, Scene, Playback and View menus go before an existing Window menu, found by its
    // text with mnemonics removed. If several match, the last one wins; with none, before stays
    // null and insertMenu appends.
    for (QAction* entry : menuBar.actions())
        if (entry->menu() && entry->text().remove(QLatin1Char('&')) == QLatin1String("Window"))
            before = entry;
    auto addMenu = [&](const QString& title, std::initializer_list<DocumentCommand> commands) {
        auto* menu = new QMenu(title, &menuBar);
        for (DocumentCommand command : commands)
            menu->addAction(action(command));
        // Each menu validates all the actions as it opens, so enabled states, titles and checks
        // are current.
        connect(menu, &QMenu::aboutToShow, this, [this] { updateActions(); });
        menuBar.insertMenu(before, menu);
        return menu;
    };
    addMenu(tr("&Edit"), {DocumentCommand::undo, DocumentCommand::redo});
    addMenu(tr("&Scene"),
            {DocumentCommand::turnOnline, DocumentCommand::turnOffline, DocumentCommand::revealMediaFolder});
    auto* playback = addMenu(
        tr("&Playback"),
        {DocumentCommand::togglePlayPause, DocumentCommand::togglePlaySlide, DocumentCommand::goNextSlide,
         DocumentCommand::goPreviousSlide, DocumentCommand::rewindSlide, DocumentCommand::rewindTrack,
         DocumentCommand::restartTrack, DocumentCommand::selectIDTrack, DocumentCommand::selectBlankTrack});
    // The same Insert Cue submenu object also hangs from the add button's menu.
    playback->addSeparator();
    playback->addMenu(insertCueMenu_);
    addMenu(tr("&View"), {DocumentCommand::togglePlayerList, DocumentCommand::togglePlayerInspector,
                          DocumentCommand::toggleLayerInspector, DocumentCommand::toggleItemInspector});
    // Titles and states are set at once, before any menu has opened.
    updateActions();
}

// --- Document ---

void SceneDocumentWindowController::setDocument(std::shared_ptr<SceneDocument> document) {
    // The same document does nothing and keeps the observers.
    if (document == presenter_.document())
        return;
    // Nothing of the document let go of is heard while the current scene moves.
    selectionObserver_ = {};
    playerListObserver_ = {};
    sceneDataObserver_ = {};
    cueListObserver_ = {};
    undoObserver_ = {};
    globalSceneObserver_ = {};
    presenter_.setDocument(std::move(document));
    // The old notice is destroyed and its text cleared, so the new document's notice starts from
    // an empty bar.
    importNotice_.reset();
    applyImportNotice({});
    if (presenter_.document())
        importNotice_ = std::make_unique<ImportNotice>(
            presenter_.document()->mediaContainer(),
            [this](const ImportNoticeState& state) { applyImportNotice(state); });
    // Without a document the compositor's observer goes too. With one, that observer is replaced
    // only by updateForSelectedPlayer.
    if (!presenter_.document())
        currentItemObserver_ = {};
    else
        startObserving(presenter_.document());
    sendSceneDocumentDidChange(*split_);
    // A default item is chosen after the panes know the new document. The final apply then paints
    // the whole state.
    presenter_.selectDefaultPlayer();
    apply(presenter_.state());
}

void SceneDocumentWindowController::startObserving(const std::shared_ptr<SceneDocument>& document) {
    const auto& scene = document->scene();
    // Each observer is tied to its sender: the document, its scene or its undo manager. The
    // current-scene observer is given no sender.
    selectionObserver_ = ScopedObserver(std::string(SceneDocument::selectedPlayerDidChangeNotification),
                                        document, [this](const Notification&) { updateForSelectedPlayer(); });
    playerListObserver_ = ScopedObserver(std::string(Scene::playerListDidChangeNotification), scene,
                                         [this](const Notification&) { presenter_.selectDefaultPlayer(); });
    sceneDataObserver_ =
        ScopedObserver(std::string(Scene::dataDidChangeNotification), scene, [this](const Notification&) {
            updatePlayback();
            applyCues(presenter_.cues());
            setWindowModified(presenter_.isEdited());
        });
    cueListObserver_ = ScopedObserver(std::string(Scene::cueListDidChangeNotification), scene,
                                      [this](const Notification&) { applyCues(presenter_.cues()); });
    // The undo manager's changes alter the undo and redo titles as well as the edited mark.
    undoObserver_ = ScopedObserver(std::string(UndoManager::didChangeNotification), document->undoManager(),
                                   [this](const Notification&) {
                                       updateActions();
                                       setWindowModified(presenter_.isEdited());
                                   });
    globalSceneObserver_ = ScopedObserver(std::string(CurrentScene::didChangeNotification), nullptr,
                                          [this](const Notification&) {
                                              // A move of the current scene, from this window or
                                              // any other, repaints the network button and the
                                              // actions.
                                              applyOnline(presenter_.isOnline());
                                              updateActions();
                                          });
}

void SceneDocumentWindowController::documentDidSave() {
    // After a save only the title and the edited mark change.
    applyTitle(presenter_.title(), presenter_.isEdited());
}

void SceneDocumentWindowController::updateForSelectedPlayer() {
    // A selection change with no document is ignored; makeCompositor and the dereference below
    // need one.
    if (!presenter_.document())
        return;
    presenter_.makeCompositor();
    // The compositor is rebuilt on each selection change, and its current-item observer is moved
    // to the new compositor's sender.
    currentItemObserver_ = ScopedObserver(std::string(WindowCompositor::currentItemDidChangeNotification),
                                          presenter_.compositor()->notificationSender(),
                                          [this](const Notification&) { updatePaneLabels(); });
    sendCompositorDidChange(*split_);
    updatePaneLabels();
    updateActions();
}

// --- Inspector and lists ---

void SceneDocumentWindowController::showInspector(InspectorPane pane) {
    presenter_.showInspector(pane);
    updatePanes();
}

void SceneDocumentWindowController::setTyping(bool typing) {
    presenter_.setTyping(typing);
    // Once the typing ends, the labels follow the selection the panes now take.
    updatePaneLabels();
}

void SceneDocumentWindowController::toggleInspector(InspectorPane pane) {
    presenter_.toggleInspector(pane);
    updatePanes();
}

void SceneDocumentWindowController::togglePlayerList() {
    presenter_.togglePlayerList();
    updatePanes();
}

bool SceneDocumentWindowController::isInspectorCollapsed() const {
    // The inspector is collapsed when no pane is shown.
    return !presenter_.inspectorPane();
}

bool SceneDocumentWindowController::isPlayerListCollapsed() const {
    return presenter_.isPlayerListCollapsed();
}

ListOutlineView* SceneDocumentWindowController::list(int index) const {
    // Only 0 to 2 are valid, in the order player, layer and slide list. focusDidChange also uses
    // the index as an InspectorPane.
    const OutlinePane* panes[] = {&split_->playerList(), &split_->layerList(), &split_->slideList()};
    return panes[index]->outlineView();
}

void SceneDocumentWindowController::focusDidChange(QWidget* now) {
    // A click on a control that takes no focus (the cue strip, a toolbar button) gives the keys to
    // the window, away from a list; a field being typed into keeps them, so that the rest of the
    // word follows. A click on the window's background takes them all the same (mousePressEvent).
    setFocusPolicy(now && now->window() == this && typingField(now) ? Qt::NoFocus : Qt::ClickFocus);
    // Focus in a list asks for that list's pane. showInspector keeps the pane while typing or
    // while the inspector is collapsed.
    for (int index = 0; index < 3; ++index)
        if (now && now == list(index)) {
            showInspector(InspectorPane(index));
            return;
        }
}

void SceneDocumentWindowController::moveFocusBetweenLists(Direction direction) {
    QWidget* focus = focusWidget();
    std::optional<int> focused;
    for (int index = 0; index < 3; ++index)
        if (focus == list(index))
            focused = index;
    // otherFocus means some widget other than the window or a list has the focus, such as a field.
    const bool otherFocus = focus && focus != this && !focused;
    // focusTarget picks the list; an empty answer moves nothing.
    if (auto target = focusTarget(focused, otherFocus, direction)) {
        // The keys are given back to the show before the list takes focus. focusDidChange is
        // called directly so the inspector follows at once.
        focusGuard_->giveKeysToTheShow();
        list(*target)->setFocus(Qt::OtherFocusReason);
        focusDidChange(list(*target));
    }
}

// --- Commands ---

void SceneDocumentWindowController::updateActions() {
    applyCommands(presenter_.commands());
}

void SceneDocumentWindowController::perform(DocumentCommand command) {
    const auto outcome = presenter_.perform(command);
    // A refused command changes nothing, so nothing is repainted.
    if (outcome == DocumentWindowPresenter::Outcome::refused)
        return;
    // The folder is revealed first. Every command that ran then refreshes playback and panes,
    // whatever it changed.
    if (outcome == DocumentWindowPresenter::Outcome::revealMediaFolder)
        revealMediaFolder();
    applyCommandResults();
}

void SceneDocumentWindowController::revealMediaFolder() {
    // This dereferences the document's file path, which commands() requires for hasMediaFolder.
    const auto folder = *presenter_.document()->fileURL() / "Media";
    // The answer may come after the window closed.
    FileManagerReveal().showFolder(
        folder, presentingRevealFailure(folder, [window = QPointer(this)](const Alert& alert) {
            // The QPointer turns null once the window is destroyed, and the alert is then dropped.
            if (window)
                presentAlertSheet(window, alert, QStringLiteral("revealAlert"));
        }));
}

CueListPopover* SceneDocumentWindowController::cueList() const {
    return cueList_;
}

void SceneDocumentWindowController::toggleCueList() {
    // The same button closes an open popover; each opening makes a new one.
    if (cueList_) {
        cueList_->close();
        return;
    }
    cueList_ = new CueListPopover(this);
    cueList_->setDocument(presenter_.document());
    // The popover opens anchored at the toolbar's cue list button.
    cueList_->popUp(toolbarItems_->cueListButton());
}

void SceneDocumentWindowController::addExistingCue(const QAction& sender) {
    // The list places the mark by its selection: above the selected slide, below a selected mark.
    if (!split_->slideList().list().addExistingCue(sender.data().toString().toStdString()))
        beep_();
}

// --- Applying the state ---

void SceneDocumentWindowController::apply(const DocumentWindowState& state) {
    // Every part is painted in turn; this is used where all of them may differ at once.
    applyTitle(state.title, state.edited);
    applyPanes(state.inspectorPane, state.playerListCollapsed);
    applyPaneLabels(state.playerPaneLabel, state.itemPaneLabel);
    applyPlayback(state.playback);
    applyOnline(state.online);
    applyCues(state.cues);
    applyCommands(state.commands);
}

void SceneDocumentWindowController::applyCommandResults() {
    // After any command, playback and panes are refreshed, and updatePanes also refreshes the
    // actions.
    updatePlayback();
    updatePanes();
}

void SceneDocumentWindowController::updatePanes() {
    applyPanes(presenter_.inspectorPane(), presenter_.isPlayerListCollapsed());
    // The inspector and list toggles report checked states, so the actions follow the layout.
    updateActions();
}

void SceneDocumentWindowController::applyTitle(const std::optional<std::string>& title, bool edited) {
    // A window without a document keeps the title it had.
    if (!title)
        return;
    // [*] is Qt's placeholder where the modified mark appears when setWindowModified(true) is
    // called.
    setWindowTitle(qt(*title) + QStringLiteral("[*]"));
    setWindowModified(edited);
}

void SceneDocumentWindowController::applyPanes(std::optional<InspectorPane> inspectorPane,
                                               bool playerListCollapsed) {
    for (int index = 0; index < 3; ++index)
        split_->inspector().container(InspectorPane(index))->setHidden(inspectorPane != InspectorPane(index));
    split_->inspector().updateSeparators();
    split_->inspector().setHidden(!inspectorPane);
    split_->playerList().setHidden(playerListCollapsed);
    // The pane's enum value is its segment, and -1 deselects the control when the inspector is
    // collapsed.
    toolbarItems_->inspectorControl()->setSelectedSegment(inspectorPane ? int(*inspectorPane) : -1);
}

void SceneDocumentWindowController::applyPaneLabels(const std::string& player, const std::string& item) {
    // Only segments 0 and 2 carry changing labels; the layer segment keeps its own.
    toolbarItems_->inspectorControl()->setLabel(0, qt(player));
    toolbarItems_->inspectorControl()->setLabel(2, qt(item));
    // The panes' headings say the same as the control that shows them.
    inspector().setTitle(InspectorPane::player, qt(player));
    inspector().setTitle(InspectorPane::item, qt(item));
}

void SceneDocumentWindowController::updatePaneLabels() {
    applyPaneLabels(presenter_.playerPaneLabel(), presenter_.itemPaneLabel());
}

void SceneDocumentWindowController::applyCommands(const WindowState& state) {
    for (const CommandDescription& description : documentCommands()) {
        const auto result = description.validate(state);
        QAction* entry = actions_.at(description.command);
        entry->setEnabled(result.enabled);
        entry->setVisible(result.visible);
        // A validation without a title leaves the description's title. The checked state is set
        // only for commands that report one.
        entry->setText(qt(result.title ? std::string_view(*result.title) : description.title));
        if (result.checked)
            entry->setChecked(*result.checked);
    }
}

void SceneDocumentWindowController::updatePlayback() {
    // Many players changing at once redraw the track displays once.
    if (coalescingDepth() > 0)
        coalesce(ObjectIdentity(this), [this] { applyPlayback(presenter_.playback()); });
    else
        applyPlayback(presenter_.playback());
}

void SceneDocumentWindowController::applyPlayback(const PlaybackDisplay& display) {
    QToolButton* play = toolbarItems_->playButton();
    // The icon is drawn again in the current palette's button text colour. A checked button means
    // paused.
    play->setIcon(symbolIcon("pause.fill", palette().color(QPalette::ButtonText)));
    play->setChecked(display.paused);
    play->setText(display.paused ? tr("Paused") : tr("Pause"));
    // The tooltip and accessible name repeat the button's text.
    play->setToolTip(play->text());
    play->setAccessibleName(play->text());
    toolbarItems_->trackControl()->setSelectedSegment(display.trackSegment);
    toolbarItems_->idButton()->setChecked(display.idTrack);
    toolbarItems_->blankButton()->setChecked(display.blankTrack);
}

void SceneDocumentWindowController::applyOnline(bool online) {
    QToolButton* button = toolbarItems_->networkButton();
    // The two icons are drawn from the palette, so a palette change needs this applied again.
    const QIcon icon = online ? onlineNetworkIcon(palette()) : offlineNetworkIcon(palette());
    button->setIcon(icon);
    button->setProperty("online", online);
    button->setText(online ? tr("Online") : tr("Offline"));
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
    // The menu's first entry wears the same icon as the button.
    if (QMenu* menu = button->menu(); menu && !menu->actions().isEmpty())
        menu->actions().front()->setIcon(icon);
}

void SceneDocumentWindowController::applyCues(const std::vector<std::shared_ptr<Cue>>& cues) {
    std::vector<CueSegmentedControl::Cue> entries;
    // The toolbar strip and both cue menus are rebuilt from the same list. Each menu entry adds
    // its cue through addExistingCue.
    for (const auto& cue : cues)
        entries.push_back({cue->identifier(), cue->name()});
    toolbarItems_->cuesControl()->setCues(std::move(entries));
    auto add = [this](QAction* sender) { addExistingCue(*sender); };
    updateCueMenu(*toolbarItems_->addAuxButton()->menu(), cues, add);
    updateCueMenu(*insertCueMenu_, cues, add);
}

// --- Events ---

void SceneDocumentWindowController::keyPressEvent(QKeyEvent* event) {
    // A held cue key takes its cue once, at its first press.
    if (focusGuard_->keysReachTheShow() && !KeyRepeatsStayInTheirWindow::repeats(*event) &&
        presenter_.performCueKey(event->text().toStdString())) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Right means next in a left-to-right layout and previous in a right-to-left one. For
        // example, Left in a right-to-left window gives next.
        const bool towardsNext = (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight);
        moveFocusBetweenLists(towardsNext ? Direction::next : Direction::previous);
        event->accept();
        return;
    }
    // Every other key goes to QMainWindow's handling.
    QMainWindow::keyPressEvent(event);
}

void SceneDocumentWindowController::mousePressEvent(QMouseEvent* event) {
    QMainWindow::mousePressEvent(event);
    // Base handling comes first; then the window takes the focus, so a background click takes the
    // keys from a field or a list.
    setFocus(Qt::MouseFocusReason);
}

void SceneDocumentWindowController::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // keyTurns counts activations across all windows. Each activation stamps this window with
        // a new, higher number, so the window activated last holds the largest.
        static std::uint64_t keyTurns = 0;
        keyTurn_ = ++keyTurns;
    }
    const bool newPalette =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    // The null check covers palette events that arrive before makeToolbar has run.
    if (newPalette && toolbarItems_) {
        applyOnline(presenter_.isOnline());
        applyPlayback(presenter_.playback());
        // The network button, play button and toolbar symbols are drawn in palette colours, so
        // each is redrawn.
        toolbarItems_->updateSymbols(palette().color(QPalette::ButtonText));
    }
}

void SceneDocumentWindowController::closeEvent(QCloseEvent* event) {
    // A handler that answers false keeps the window open; with no handler the window closes.
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace tandrel
