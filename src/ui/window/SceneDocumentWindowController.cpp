#include "ui/window/SceneDocumentWindowController.h"

#include "app/CurrentScene.h"
#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/CueMark.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/CoalescingTask.h"
#include "model/foundation/UndoManager.h"
#include "model/foundation/UserDefaults.h"
#include "model/foundation/coding/Coding.h"
#include "model/foundation/coding/Json.h"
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
#include "ui/window/PaneWidths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace tandrel {

namespace {

struct Thickness {
    int minimum;
    int maximum;
};
// Panes 0 to 3: player list, layer list, preview, slide list.
// The layer list may grow as wide as the player list: layer names are file names, often long.
constexpr Thickness paneThickness[] = {{201, 340}, {130, 340}, {200, QWIDGETSIZE_MAX}, {130, 250}};
// Their widths before the window is fitted to its screen.
constexpr int defaultPaneWidths[] = {220, 180, 520, 180};

} // namespace

SceneDocumentWindowController::SceneDocumentWindowController(UserDefaults& defaults,
                                                             CurrentScene* currentScene,
                                                             CompositorFactory factory, QWidget* parent)
    : QMainWindow(parent), defaults_(defaults), currentScene_(currentScene),
      makeCompositor_(std::move(factory)), beep_(&QApplication::beep) {
    setObjectName(QStringLiteral("documentWindow"));
    setFocusPolicy(Qt::ClickFocus);
    makePanes();
    makeActions();
    makeToolbar();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusDidChange(now); });
    playerDataObserver_ = ScopedObserver(std::string(PlayerItem::dataDidChangeNotification), nullptr,
                                         [this](const Notification&) {
                                             updateTrackSelection();
                                             updatePlayButton();
                                         });
    updatePlayButton();
    updateCueList();
    updateOnlineButton();
    updateTrackSelection();
    updateInspectorSegments();
    fitToScreen(*this, availableScreenArea(*this).size());
}

void SceneDocumentWindowController::showEvent(QShowEvent* event) {
    if (!shownBefore_ && !event->spontaneous()) {
        shownBefore_ = true;
        // The screen may have been chosen since the window was made.
        fitToScreen(*this, availableScreenArea(*this).size());
        fitInspectorWidth();
    }
    QMainWindow::showEvent(event);
}

bool SceneDocumentWindowController::eventFilter(QObject* watched, QEvent* event) {
    // After the splitter's own resizing (or the inspector's new rows) has run: the fit corrects it.
    const bool splitterResized = watched == splitter_ && event->type() == QEvent::Resize;
    const bool inspectorGrew = event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
                               inspector_->isAncestorOf(static_cast<QWidget*>(watched));
    if ((splitterResized || inspectorGrew) && !paneFitPending_) {
        paneFitPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                paneFitPending_ = false;
                fitInspectorWidth();
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void SceneDocumentWindowController::fitInspectorWidth() {
    // What the rows need, scroll bar and the margins around each pane's rows included.
    int needed = inspector_->minimumWidth();
    const auto marginsUpTo = [this](QWidget* widget) {
        int margins = 0;
        for (QWidget* inner = widget; inner && inner != inspector_; inner = inner->parentWidget())
            if (QWidget* outer = inner->parentWidget(); outer && outer->layout()) {
                const QMargins around = outer->layout()->contentsMargins();
                margins += around.left() + around.right();
            }
        return margins;
    };
    for (auto* area : inspector_->findChildren<QScrollArea*>())
        if (area->widget()) {
            // Rows that open or close ask the scrolled content for a new layout: the column follows.
            area->widget()->removeEventFilter(this);
            area->widget()->installEventFilter(this);
            needed =
                std::max(needed, area->widget()->sizeHint().width() + 2 * area->frameWidth() +
                                     area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area) +
                                     marginsUpTo(area));
        }
    for (int pane = 0; pane < 3; ++pane)
        if (QWidget* container = inspector_->container(InspectorPane(pane));
            container->findChildren<QScrollArea*>().isEmpty())
            needed = std::max(needed, container->sizeHint().width() + marginsUpTo(container));
    if (needed != inspector_->minimumWidth() || needed != inspector_->maximumWidth()) {
        inspector_->setMinimumWidth(needed);
        inspector_->setMaximumWidth(needed);
    }
    // The preview gives way only down to what its transport bar's labels and pop-ups need.
    const int previewLeast =
        std::max(paneThickness[2].minimum, preview_->layout()->totalMinimumSize().width());
    if (preview_->minimumWidth() != previewLeast)
        preview_->setMinimumWidth(previewLeast);
    fitPaneWidths();
}

void SceneDocumentWindowController::fitPaneWidths() {
    std::vector<PaneLimits> limits;
    for (int index = 0; index < splitter_->count(); ++index) {
        QWidget* pane = splitter_->widget(index);
        // A collapsed pane takes no room.
        limits.push_back(pane->isHidden() ? PaneLimits{}
                                          : PaneLimits{pane->minimumWidth(), pane->maximumWidth()});
    }
    int handles = 0;
    for (int index = 1; index < splitter_->count(); ++index)
        if (!splitter_->widget(index)->isHidden())
            handles += splitter_->handleWidth();
    const QList<int> sizes = splitter_->sizes();
    std::vector<int> start(sizes.begin(), sizes.end());
    if (defaultPaneWidths_)
        std::copy(std::begin(defaultPaneWidths), std::end(defaultPaneWidths), start.begin());
    const std::vector<int> fitted =
        fittedPaneWidths(start, limits, splitter_->width() - handles, {2, 3, 1, 0});
    const QList<int> wanted(fitted.begin(), fitted.end());
    if (wanted != sizes)
        splitter_->setSizes(wanted);
}

SceneDocumentWindowController::~SceneDocumentWindowController() {
    // QWidget's destructor closes the window, which moves the focus: by then this object is no
    // longer one to tell.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void SceneDocumentWindowController::makePanes() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QLatin1String(splitAutosaveKey));
    playerList_ = new PlayerListPane(splitter_);
    layerList_ = new LayerListPane(splitter_);
    preview_ = new PreviewPane(splitter_);
    slideList_ = new SlideListPane(splitter_);
    inspector_ = new InspectorView(splitter_);
    for (int index = 0; index < 4; ++index) {
        splitter_->widget(index)->setMinimumWidth(paneThickness[index].minimum);
        splitter_->widget(index)->setMaximumWidth(paneThickness[index].maximum);
    }
    inspector_->setMinimumWidth(200);
    splitter_->setStretchFactor(2, 1);
    for (int index = 0; index < splitter_->count(); ++index)
        splitter_->setCollapsible(index, false);
    splitter_->setSizes(
        {defaultPaneWidths[0], defaultPaneWidths[1], defaultPaneWidths[2], defaultPaneWidths[3], 240});
    splitter_->installEventFilter(this);
    inspector_->installEventFilter(this);
    // Each handle is named after the pane on its right, as every control has a name.
    for (int index = 1; index < splitter_->count(); ++index)
        splitter_->handle(index)->setObjectName(splitter_->widget(index)->objectName() +
                                                QStringLiteral("SplitHandle"));
    if (auto saved = defaults_.stringForKey(splitAutosaveKey))
        defaultPaneWidths_ =
            !splitter_->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        defaultPaneWidths_ = false;
        defaults_.set(splitAutosaveKey, Json(splitter_->saveState().toBase64().toStdString()));
        updateInspectorSegmentSelection();
    });
    notices_ = new NoticeBar(this);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(notices_);
    layout->addWidget(splitter_, 1);
    setCentralWidget(content);
}

void SceneDocumentWindowController::showNotice(const QString& message) {
    notices_->showMessage(message);
}

void SceneDocumentWindowController::makeActions() {
    for (const CommandDescription& description : documentCommands()) {
        auto* action = new QAction(qt(description.title), this);
        action->setObjectName(qt(description.name));
        if (!description.shortcut.empty())
            action->setShortcut(QKeySequence(qt(description.shortcut)));
        const CommandState initial = description.validate(WindowState{});
        action->setCheckable(initial.checked.has_value());
        connect(action, &QAction::triggered, this,
                [this, command = description.command] { perform(command); });
        actions_[description.command] = action;
        addAction(action);
    }
    insertCueMenu_ = new QMenu(tr("Insert Cue"), this);
    insertCueMenu_->addAction(tr("Cues"))->setEnabled(false);
    insertCueMenu_->actions().back()->setObjectName(QLatin1String(cueMenuMarkerName));
    connect(insertCueMenu_, &QMenu::aboutToShow, this, [this] { updateCueList(); });
}

void SceneDocumentWindowController::makeToolbar() {
    toolbarItems_ = new DocumentToolbar(this);
    toolbar_ = addToolBar(tr("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("documentToolbar"));
    toolbar_->setMovable(false);
    toolbarItems_->apply(*toolbar_, defaultToolbarItems());
    auto& items = *toolbarItems_;
    items.networkButton()->menu()->addActions(
        {action(DocumentCommand::turnOnline), action(DocumentCommand::turnOffline)});
    // The slide list's add commands, whichever pane has the focus.
    SlideListView& slides = slideList_->list();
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
        const DocumentCommand commands[] = {DocumentCommand::selectIDTrack, DocumentCommand::selectBlankTrack,
                                            DocumentCommand::togglePlayPause};
        if (segment >= 0 && segment < 3)
            perform(commands[segment]);
        applyTrackSelection();
    });
    items.cuesControl()->cueChosen = [this](const std::string& identifier) {
        if (!document_)
            return;
        for (const auto& cue : document_->scene()->cues())
            if (cue->identifier() == identifier) {
                document_->scene()->goToCue(*cue);
                return;
            }
    };
    connect(items.inspectorControl(), &SegmentedControl::segmentClicked, this, [this](int segment) {
        if (segment >= 0 && segment < 3)
            toggleInspector(InspectorPane(segment));
        else
            beep_();
        updateInspectorSegmentSelection();
    });
}

void SceneDocumentWindowController::addMenus(QMenuBar& menuBar) {
    QAction* before = nullptr;
    for (QAction* entry : menuBar.actions())
        if (entry->menu() && entry->text().remove(QLatin1Char('&')) == QLatin1String("Window"))
            before = entry;
    auto addMenu = [&](const QString& title, std::initializer_list<DocumentCommand> commands) {
        auto* menu = new QMenu(title, &menuBar);
        for (DocumentCommand command : commands)
            menu->addAction(action(command));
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
    playback->addSeparator();
    playback->addMenu(insertCueMenu_);
    addMenu(tr("&View"), {DocumentCommand::togglePlayerList, DocumentCommand::togglePlayerInspector,
                          DocumentCommand::toggleLayerInspector, DocumentCommand::toggleItemInspector});
    updateActions();
}

// --- Document ---

void SceneDocumentWindowController::setDocument(std::shared_ptr<SceneDocument> document) {
    if (document == document_)
        return;
    auto previous = std::move(document_);
    selectionObserver_ = {};
    playerListObserver_ = {};
    sceneDataObserver_ = {};
    cueListObserver_ = {};
    undoObserver_ = {};
    globalSceneObserver_ = {};
    // Taking a scene offline when its window lets go of it; another window's current scene stays.
    if (previous && currentScene_ && currentScene_->scene() == previous->scene())
        currentScene_->setScene(nullptr);
    document_ = std::move(document);
    if (!document_) {
        currentItemObserver_ = {};
        compositor_.reset();
    }
    startObserving();
}

void SceneDocumentWindowController::startObserving() {
    if (document_ && currentScene_)
        currentScene_->setScene(document_->scene());
    if (document_) {
        documentDidSave();
        const auto& scene = document_->scene();
        selectionObserver_ =
            ScopedObserver(std::string(SceneDocument::selectedPlayerDidChangeNotification), document_,
                           [this](const Notification&) { updateForSelectedPlayer(); });
        playerListObserver_ = ScopedObserver(std::string(Scene::playerListDidChangeNotification), scene,
                                             [this](const Notification&) { playerListDidChange(); });
        sceneDataObserver_ =
            ScopedObserver(std::string(Scene::dataDidChangeNotification), scene, [this](const Notification&) {
                updateTrackSelection();
                updateCueList();
                setWindowModified(document_->isDocumentEdited());
            });
        cueListObserver_ = ScopedObserver(std::string(Scene::cueListDidChangeNotification), scene,
                                          [this](const Notification&) { updateCueList(); });
        undoObserver_ = ScopedObserver(std::string(UndoManager::didChangeNotification),
                                       document_->undoManager(), [this](const Notification&) {
                                           updateActions();
                                           setWindowModified(document_->isDocumentEdited());
                                       });
        globalSceneObserver_ = ScopedObserver(std::string(CurrentScene::didChangeNotification), nullptr,
                                              [this](const Notification&) {
                                                  updateOnlineButton();
                                                  updateActions();
                                              });
    }
    sendSceneDocumentDidChange(*splitter_);
    playerListDidChange();
    updateInspectorSegments();
    updatePlayButton();
    updateCueList();
    updateOnlineButton();
    updateTrackSelection();
    updateActions();
}

void SceneDocumentWindowController::documentDidSave() {
    if (!document_)
        return;
    setWindowTitle(qt(document_->displayName()) + QStringLiteral("[*]"));
    setWindowModified(document_->isDocumentEdited());
}

void SceneDocumentWindowController::playerListDidChange() {
    if (!document_ || document_->selectedPlayer())
        return;
    std::shared_ptr<PlayerItem> candidate = document_->lastSelectedPlayer();
    if (!candidate && !document_->scene()->groups().empty())
        candidate = document_->scene()->groups().front();
    if (candidate)
        document_->setSelectedPlayer(std::move(candidate));
}

void SceneDocumentWindowController::updateForSelectedPlayer() {
    if (!document_)
        return;
    auto selected = document_->selectedPlayer();
    compositor_ = makeCompositor_(selected, document_);
    currentItemObserver_ = ScopedObserver(std::string(WindowCompositor::currentItemDidChangeNotification),
                                          compositor_->notificationSender(),
                                          [this](const Notification&) { updateForSelectedItem(); });
    sendCompositorDidChange(*splitter_);
    updateForSelectedItem();
    toolbarItems_->inspectorControl()->setLabel(0, selected ? qt(selected->kindDisplayName()) : tr("Player"));
    updateActions();
}

void SceneDocumentWindowController::updateForSelectedItem() {
    QString label = tr("Slide");
    if (compositor_ && !compositor_->selectedItems().empty())
        label = dynamic_cast<const CueMark*>(compositor_->selectedItems().front().get()) ? tr("Cue")
                                                                                         : tr("Slide");
    toolbarItems_->inspectorControl()->setLabel(2, label);
}

// --- Inspector and lists ---

void SceneDocumentWindowController::showInspector(InspectorPane pane) {
    if (inspector_->allPanesHidden())
        return;
    for (int index = 0; index < 3; ++index)
        inspector_->container(InspectorPane(index))->setHidden(index != int(pane));
    updateInspectorSegments();
}

void SceneDocumentWindowController::toggleInspector(InspectorPane pane) {
    QWidget* container = inspector_->container(pane);
    container->setHidden(!container->isHidden());
    if (!container->isHidden())
        for (int index = 0; index < 3; ++index)
            if (index != int(pane))
                inspector_->container(InspectorPane(index))->hide();
    updateInspectorSegments();
}

void SceneDocumentWindowController::togglePlayerList() {
    playerList_->setHidden(!playerList_->isHidden());
    updateActions();
}

bool SceneDocumentWindowController::isInspectorCollapsed() const {
    return inspector_->isHidden();
}

bool SceneDocumentWindowController::isPlayerListCollapsed() const {
    return playerList_->isHidden();
}

void SceneDocumentWindowController::updateInspectorSegments() {
    bool seen = false;
    for (int index = 0; index < 3; ++index) {
        QWidget* container = inspector_->container(InspectorPane(index));
        if (!container->isHidden()) {
            container->setHidden(seen);
            seen = true;
        }
    }
    inspector_->updateSeparators();
    inspector_->setHidden(inspector_->allPanesHidden());
    updateInspectorSegmentSelection();
    updateActions();
}

void SceneDocumentWindowController::updateInspectorSegmentSelection() {
    int selected = -1;
    if (!isInspectorCollapsed())
        for (int index = 0; index < 3; ++index)
            if (!inspector_->container(InspectorPane(index))->isHidden())
                selected = index;
    toolbarItems_->inspectorControl()->setSelectedSegment(selected);
}

ListOutlineView* SceneDocumentWindowController::list(int index) const {
    const OutlinePane* panes[] = {playerList_, layerList_, slideList_};
    return panes[index]->outlineView();
}

void SceneDocumentWindowController::focusDidChange(QWidget* now) {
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
    const bool otherFocus = focus && focus != this && !focused;
    if (auto target = focusTarget(focused, otherFocus, direction)) {
        list(*target)->setFocus(Qt::OtherFocusReason);
        focusDidChange(list(*target));
    }
}

// --- Commands ---

WindowState SceneDocumentWindowController::windowState() const {
    WindowState state;
    state.hasDocument = document_ != nullptr;
    state.hasGroups = document_ && !document_->scene()->groups().empty();
    state.hasPlayerItem = compositor_ && compositor_->player();
    state.online = isOnline(document_.get(), currentScene_ ? currentScene_->scene().get() : nullptr);
    for (int index = 0; index < 3; ++index)
        state.inspectorShown[std::size_t(index)] =
            !isInspectorCollapsed() && !inspector_->container(InspectorPane(index))->isHidden();
    state.playerListCollapsed = isPlayerListCollapsed();
    if (auto undo = document_ ? document_->undoManager() : nullptr) {
        if (undo->canUndo())
            state.undoActionName = undo->undoActionName();
        if (undo->canRedo())
            state.redoActionName = undo->redoActionName();
    }
    state.hasMediaFolder =
        document_ && document_->fileURL() && std::filesystem::is_directory(*document_->fileURL() / "Media");
    return state;
}

void SceneDocumentWindowController::updateActions() {
    const WindowState state = windowState();
    for (const CommandDescription& description : documentCommands()) {
        const CommandState result = description.validate(state);
        QAction* entry = actions_.at(description.command);
        entry->setEnabled(result.enabled);
        entry->setVisible(result.visible);
        entry->setText(qt(result.title ? std::string_view(*result.title) : description.title));
        if (result.checked)
            entry->setChecked(*result.checked);
    }
}

void SceneDocumentWindowController::perform(DocumentCommand command) {
    if (!validate(command, windowState()).enabled)
        return;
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
        updatePlayButton();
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
        updateTrackSelection();
        break;
    case DocumentCommand::selectBlankTrack:
        toggleSpecialTrack(document_.get(), SpecialTrack::blank);
        updateTrackSelection();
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
        // The shortcut reaches here even while the menu item is disabled.
        if (windowState().hasMediaFolder)
            revealMediaFolder();
        else
            QApplication::beep();
        break;
    }
    updateActions();
}

void SceneDocumentWindowController::revealMediaFolder() {
    const auto folder = *document_->fileURL() / "Media";
    // The answer may come after the window closed.
    FileManagerReveal().showFolder(
        folder, presentingRevealFailure(folder, [window = QPointer(this)](const Alert& alert) {
            if (window)
                presentAlertSheet(window, alert, QStringLiteral("revealAlert"));
        }));
}

void SceneDocumentWindowController::setOnline(bool online) {
    if (!currentScene_)
        return;
    if (online)
        currentScene_->setScene(document_ ? document_->scene() : nullptr);
    else if (document_ && currentScene_->scene() == document_->scene())
        currentScene_->setScene(nullptr);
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
    cueList_->setDocument(document_);
    cueList_->popUp(toolbarItems_->cueListButton());
}

void SceneDocumentWindowController::addExistingCue(const QAction& sender) {
    // The list places the mark by its selection: above the selected slide, below a selected mark.
    if (!slideList_->list().addExistingCue(sender.data().toString().toStdString()))
        beep_();
}

// --- Toolbar displays ---

void SceneDocumentWindowController::updatePlayButton() {
    QToolButton* play = toolbarItems_->playButton();
    const bool paused = !isPlayingAnywhere(document_.get());
    play->setIcon(symbolIcon("pause.fill", palette().color(QPalette::ButtonText)));
    play->setChecked(paused);
    play->setText(paused ? tr("Paused") : tr("Pause"));
    play->setToolTip(play->text());
    play->setAccessibleName(play->text());
}

void SceneDocumentWindowController::updateTrackSelection() {
    if (coalescingDepth() > 0)
        coalesce(ObjectIdentity(this), [this] { applyTrackSelection(); });
    else
        applyTrackSelection();
}

void SceneDocumentWindowController::applyTrackSelection() {
    const auto tracks = document_ ? document_->activeSpecialTracks() : std::set<SpecialTrack>{};
    const bool id = tracks.contains(SpecialTrack::id);
    const bool blank = tracks.contains(SpecialTrack::blank);
    int segment = -1;
    if (id)
        segment = 0;
    else if (blank)
        segment = 1;
    else if (!isPlayingAnywhere(document_.get()))
        segment = 2;
    toolbarItems_->trackControl()->setSelectedSegment(segment);
    toolbarItems_->idButton()->setChecked(id);
    toolbarItems_->blankButton()->setChecked(blank);
}

void SceneDocumentWindowController::updateOnlineButton() {
    const bool online = isOnline(document_.get(), currentScene_ ? currentScene_->scene().get() : nullptr);
    QToolButton* button = toolbarItems_->networkButton();
    const QIcon icon = online ? onlineNetworkIcon(palette()) : offlineNetworkIcon(palette());
    button->setIcon(icon);
    button->setProperty("online", online);
    button->setText(online ? tr("Online") : tr("Offline"));
    button->setToolTip(button->text());
    button->setAccessibleName(button->text());
    if (QMenu* menu = button->menu(); menu && !menu->actions().isEmpty())
        menu->actions().front()->setIcon(icon);
}

void SceneDocumentWindowController::updateCueList() {
    const std::vector<std::shared_ptr<Cue>> cues =
        document_ ? document_->scene()->cues() : std::vector<std::shared_ptr<Cue>>{};
    std::vector<CueSegmentedControl::Cue> entries;
    for (const auto& cue : cues)
        entries.push_back({cue->identifier(), cue->name()});
    toolbarItems_->cuesControl()->setCues(std::move(entries));
    auto add = [this](QAction* sender) { addExistingCue(*sender); };
    updateCueMenu(*toolbarItems_->addAuxButton()->menu(), cues, add);
    updateCueMenu(*insertCueMenu_, cues, add);
}

// --- Events ---

void SceneDocumentWindowController::keyPressEvent(QKeyEvent* event) {
    if (document_)
        if (auto cue = cueForKey(*document_->scene(), event->text().toStdString())) {
            document_->scene()->goToCue(*cue);
            event->accept();
            return;
        }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const bool towardsNext = (event->key() == Qt::Key_Right) == (layoutDirection() == Qt::LeftToRight);
        moveFocusBetweenLists(towardsNext ? Direction::next : Direction::previous);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SceneDocumentWindowController::mousePressEvent(QMouseEvent* event) {
    QMainWindow::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
}

void SceneDocumentWindowController::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    const bool newPalette =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    if (newPalette && toolbarItems_) {
        updateOnlineButton();
        updatePlayButton();
        toolbarItems_->updateSymbols(palette().color(QPalette::ButtonText));
    }
}

void SceneDocumentWindowController::closeEvent(QCloseEvent* event) {
    if (closeHandler_ && !closeHandler_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace tandrel
