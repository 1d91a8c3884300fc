/*
 * Builds the player manager window and feeds it from PlayerManagerModel. The directory's servers
 * become the model's rows, and the list view's refresh, selection and reset callbacks go to the
 * model. The model's changed callback runs applyState, which mirrors the model's state into the
 * toolbar, the list and the error button, while selectionDidChange also updates the inspector.
 * Splitter state and window geometry are stored base64-encoded in the user defaults and restored
 * at construction.
 */
#include "ui/playermanager/PlayerManagerController.h"

#include "model/PlayerDirectory.h"
#include "model/foundation/UserDefaults.h"
#include "ui/controls/ListOutlineView.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/QtText.h"
#include "ui/controls/ScreenFit.h"
#include "ui/controls/SymbolIcons.h"
#include "ui/lists/PlayerRowDelegate.h"
#include "ui/playermanager/PlayerManagerInspectorView.h"
#include "ui/playermanager/PlayerManagerListView.h"
#include "ui/playermanager/QtPlayerRequestTransport.h"
#include "ui/playermanager/TaskErrorReport.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace tandrel {

namespace {

std::unique_ptr<PlayerRequestTransport> requestTransport(std::unique_ptr<PlayerRequestTransport> given) {
    return given ? std::move(given) : std::make_unique<QtPlayerRequestTransport>();
}

QByteArray storedBytes(const UserDefaults& defaults, const char* key) {
    auto text = defaults.stringForKey(key);
    // A missing key yields empty bytes, which restoreState and restoreGeometry reject, so the
    // sizes set in code stay in place.
    return text ? QByteArray::fromBase64(QByteArray::fromStdString(*text)) : QByteArray();
}

} // namespace

PlayerManagerController::PlayerManagerController(Services services, QWidget* parent)
    : QMainWindow(parent), defaults_(services.defaults ? *services.defaults : UserDefaults::standard()),
      servers_(std::move(services.servers)), transport_(requestTransport(std::move(services.transport))),
      model_({transport_.get(), std::move(services.gateway), std::move(services.source)}) {
    setObjectName(QStringLiteral("playerManagerWindow"));
    setWindowTitle(QStringLiteral("Player Manager"));

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QLatin1String(splitKey));
    list_ = new PlayerManagerListView(splitter_);
    inspector_ = new PlayerManagerInspectorView(splitter_);
    // Neither pane can be collapsed, and extra width goes to the inspector; the sizes 280/420 hold
    // only until a saved state replaces them on the next line.
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({280, 420});
    splitter_->restoreState(storedBytes(defaults_, splitKey));
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this] { defaults_.set(splitKey, Json(splitter_->saveState().toBase64().toStdString())); });
    setCentralWidget(splitter_);
    makeToolbar();

    list_->refreshRequested = [this] { model_.refresh(); };
    list_->selectionChanged = [this] {
        // The list's selection is pushed into the model first, so selectionDidChange reads the new
        // selection.
        model_.rows().setSelectedRows(list_->selectedRows());
        selectionDidChange();
    };
    list_->resetRequested = [this](std::optional<std::size_t> clickedRow) { resetPlayers(clickedRow); };
    model_.changed = [this](bool reportFailures) { applyState(reportFailures); };

    // Without a servers function no observer is made and the rows stay empty.
    if (servers_)
        serversObserver_ =
            ScopedObserver(std::string(PlayerDirectory::serversDidChangeNotification), services.directory,
                           [this](const Notification&) { updateTableRows(); });
    // A saved frame wins; only without one is the window sized through fitToScreen with 760×440.
    if (!restoreGeometry(storedBytes(defaults_, frameKey)))
        fitToScreen(*this, QSize(760, 440));
    // The list starts empty; if updateTableRows then finds the rows unchanged it returns early,
    // and this empty list is what shows.
    list_->reload({}, {});
    updateTableRows();
    // Runs unconditionally, so the inspector and toolbar reflect the initial state even when no
    // rows changed.
    selectionDidChange();
}

PlayerManagerController::~PlayerManagerController() = default;

void PlayerManagerController::makeToolbar() {
    auto* toolbar = addToolBar(QStringLiteral("Player Manager"));
    toolbar->setObjectName(QStringLiteral("playerManagerToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reset_ = toolbar->addAction(QStringLiteral("&Reset…"));
    reset_->setIconText(QStringLiteral("Reset"));
    reset_->setObjectName(QStringLiteral("resetPlayersAction"));
    reset_->setToolTip(QStringLiteral("Reset the selected players"));
    connect(reset_, &QAction::triggered, this, [this] { resetPlayers(); });
    if (auto* button = toolbar->widgetForAction(reset_))
        button->setObjectName(QStringLiteral("resetButton"));

    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    taskStatus_ = new QWidget(toolbar);
    taskStatus_->setObjectName(QStringLiteral("taskStatusView"));
    taskLabel_ = new QLabel(taskStatus_);
    taskLabel_->setObjectName(QStringLiteral("taskStatusLabel"));
    taskProgress_ = new ProgressView(taskStatus_);
    taskProgress_->setObjectName(QStringLiteral("taskProgressView"));
    taskProgress_->setFixedWidth(120);
    auto* status = new QHBoxLayout(taskStatus_);
    status->setContentsMargins(0, 0, 6, 0);
    status->addWidget(taskLabel_);
    status->addWidget(taskProgress_);
    // Widgets on a tool bar show and hide through their actions.
    taskStatusItem_ = toolbar->addWidget(taskStatus_);

    errorButton_ = new QToolButton(toolbar);
    errorButton_->setObjectName(QStringLiteral("taskErrorButton"));
    errorButton_->setIcon(symbolIcon("exclamationmark.triangle.fill", QColor(255, 159, 10)));
    errorButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    errorButton_->setAutoRaise(true);
    connect(errorButton_, &QToolButton::clicked, this, &PlayerManagerController::showErrorReport);
    errorItem_ = toolbar->addWidget(errorButton_);
}

void PlayerManagerController::addMenus(QMenuBar& menuBar) {
    auto* players = new QMenu(QStringLiteral("&Players"), &menuBar);
    players->setObjectName(QStringLiteral("playersMenu"));
    players->addAction(reset_);
    // With fewer than two menus the before-action is null, which makes insertMenu append the menu
    // at the end.
    auto actions = menuBar.actions();
    // Before the application's Window and Help menus.
    menuBar.insertMenu(actions.size() >= 2 ? actions[actions.size() - 2] : nullptr, players);
}

void PlayerManagerController::showWindow() {
    // keepOnScreen runs only when the window is hidden; a visible window is simply raised where it
    // is.
    if (!isVisible())
        keepOnScreen(*this);
    show();
    raise();
    activateWindow();
}

void PlayerManagerController::reveal(const std::vector<Server>& servers) {
    showWindow();
    // Rows are rebuilt first, so servers that were just announced can be found and selected.
    updateTableRows();
    std::vector<std::string> identifiers;
    for (const auto& server : servers)
        identifiers.push_back(server.identifier);
    model_.rows().selectServers(identifiers);
    list_->select(model_.rows().selectedRows());
    selectionDidChange();
    list_->outlineView().setFocus();
}

void PlayerManagerController::updateTableRows() {
    // With no servers function the rows are built from a static empty map, which outlives the
    // reference that update takes.
    static const PlayerServerManager::Servers none;
    // update reports whether the rows changed; unchanged rows skip both the reload and
    // selectionDidChange.
    if (!model_.rows().update(servers_ ? servers_() : none))
        return;
    list_->reload(model_.rows().rows(), model_.rows().selectedRows());
    selectionDidChange();
}

void PlayerManagerController::selectionDidChange() {
    inspector_->updateForSelectedPlayers(model_.rows().selectedServers());
    applyState(false);
}

void PlayerManagerController::applyState(bool reportFailures) {
    const auto state = model_.state();
    reset_->setEnabled(state.resetEnabled);
    list_->setResetEnabled(state.resetEnabled);
    // Computed before setVisible, since afterwards isHidden no longer tells whether the list had
    // been hidden.
    const bool listAppears = list_->isHidden() && !state.listCollapsed;
    list_->setVisible(!state.listCollapsed);
    // The list is what the keys work on once there is one.
    if (listAppears)
        list_->outlineView().setFocus();
    list_->setRefreshing(state.refreshing);

    taskStatusItem_->setVisible(state.taskDescription.has_value());
    taskLabel_->setText(qt(state.taskDescription.value_or(std::string())));
    taskProgress_->setProgress(state.taskProgress);

    errorItem_->setVisible(!state.errorButtonTitle.empty());
    errorButton_->setText(qt(state.errorButtonTitle));
    errorButton_->setToolTip(state.errorSummary.empty() ? QString() : plainToolTip(state.errorSummary));
    // The click goes through the event loop, so showErrorReport runs after applyState has
    // returned; the timer is bound to the button and is dropped with it.
    if (reportFailures)
        QTimer::singleShot(errorReportDelayMilliseconds, errorButton_, &QToolButton::click);
}

void PlayerManagerController::resetPlayers(std::optional<std::size_t> clickedRow) {
    // A second request while a confirmation is open does nothing; confirmation_ is a QPointer, so
    // it clears when the box deletes itself on close.
    if (!model_.state().resetEnabled || confirmation_)
        return;
    auto confirmation = model_.resetConfirmation(clickedRow);
    auto* box = new QMessageBox(QMessageBox::Warning, qt(confirmation.message), qt(confirmation.message),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("resetConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(qt(confirmation.informativeText));
    QAbstractButton* first = nullptr;
    for (const auto& title : confirmation.buttons) {
        // The first title becomes the accepting default button, and every later one rejects.
        auto* button = box->addButton(qt(title), first ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (!first) {
            first = button;
            box->setDefaultButton(button);
        }
        // Set on each pass, so Escape maps to the last title; with a single title that is the
        // accept button.
        box->setEscapeButton(button);
    }
    // Window-modal and opened with open(), the box does not block this call; the answer arrives
    // through buttonClicked.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The confirmation is captured by value, so reset receives exactly what was shown; only the
    // first button resets.
    connect(box, &QMessageBox::buttonClicked, this, [this, first, confirmation](QAbstractButton* button) {
        if (button == first)
            model_.reset(confirmation);
    });
    confirmation_ = box;
    box->open();
}

void PlayerManagerController::showErrorReport() {
    const auto summary = model_.state().errorSummary;
    if (summary.empty())
        return;
    // Only one report shows at a time; an open one is closed first.
    if (errorReport_)
        errorReport_->close();
    errorReport_ = new TaskErrorReport(qt(summary), this);
    errorReport_->showBelow(*errorButton_);
}

void PlayerManagerController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The open flag is written only when it is not already set.
    if (!defaults_.boolForKey(openKey))
        defaults_.set(openKey, Json(true));
    // Each showing of the window starts a refresh.
    model_.refresh();
}

void PlayerManagerController::hideEvent(QHideEvent* event) {
    // Hiding saves the frame but keeps the open flag; only closeEvent clears it.
    saveFrame();
    QMainWindow::hideEvent(event);
}

void PlayerManagerController::closeEvent(QCloseEvent* event) {
    saveFrame();
    defaults_.set(openKey, Json(false));
    QMainWindow::closeEvent(event);
}

void PlayerManagerController::saveFrame() {
    defaults_.set(frameKey, Json(saveGeometry().toBase64().toStdString()));
}

} // namespace tandrel
