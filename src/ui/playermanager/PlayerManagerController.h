#pragma once
// The player manager window: one for the whole application, independent of any document. A
// split view lists every player server the directory knows (rebuilt when the directory announces a
// change) beside an inspector of the selected ones (all of them when none is selected); the
// toolbar resets players after a confirmation and shows the running task's progress and the
// failures of the last one, whose report opens by itself. The frame, the split and whether the
// window is open are kept in the settings. Main thread only.
#include "model/foundation/ObjectIdentity.h"
#include "model/foundation/ScopedObserver.h"
#include "ui/lists/PlayerListServices.h"
#include "ui/playermanager/PlayerManagerModel.h"
#include "ui/playermanager/TaskErrorReport.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenuBar;
class QSplitter;
class QToolButton;

namespace tandrel {

class PlayerManagerInspectorView;
class PlayerManagerListView;
class ProgressView;
class UserDefaults;

class PlayerManagerController final : public QMainWindow, public PlayerManagerWindow {
public:
    static constexpr const char* frameKey = "PlayerManagerWindowFrame";
    static constexpr const char* splitKey = "PlayerManagerSplit";
    static constexpr const char* openKey = "PlayerManagerWindowOpen";
    static constexpr int errorReportDelayMilliseconds = 10;

    struct Services {
        UserDefaults* defaults = nullptr;
        // The directory's servers, and the directory as the sender of their change notification.
        std::function<const PlayerServerManager::Servers&()> servers;
        ObjectIdentity directory;
        // The gateway while it runs, else none.
        std::function<GTandrel*()> gateway;
        // The media server's address as the player at the IPv4 address given hears this host, when
        // one runs.
        PlayerRequestTask::SourceFacing source;
        // How requests reach players; none: Qt's network access.
        std::unique_ptr<PlayerRequestTransport> transport;
    };

    explicit PlayerManagerController(Services services, QWidget* parent = nullptr);
    ~PlayerManagerController() override;

    // The window's own menu (Reset), put into `menuBar` before its last two (Window, Help).
    void addMenus(QMenuBar& menuBar);
    // Shows the window, centred the first time it ever shows, else where it was left.
    void showWindow();
    // PlayerManagerWindow: shows the window with the rows of these servers selected, the list
    // focused.
    void reveal(const std::vector<Server>& servers) override;

    // The reset button's action (and the context menu's, for its clicked row): asks first.
    void resetPlayers(std::optional<std::size_t> clickedRow = std::nullopt);
    // Rebuilds the rows from the directory; nothing when they are unchanged.
    void updateTableRows();
    void showErrorReport();

    PlayerManagerModel& model() { return model_; }
    PlayerManagerListView& listView() const { return *list_; }
    PlayerManagerInspectorView& inspector() const { return *inspector_; }
    QSplitter& splitter() const { return *splitter_; }
    QAction& resetAction() const { return *reset_; }
    QWidget& taskStatusView() const { return *taskStatus_; }
    // The tool bar items that show and hide the task status and the error button.
    QAction& taskStatusItem() const { return *taskStatusItem_; }
    QAction& taskErrorItem() const { return *errorItem_; }
    QLabel& taskStatusLabel() const { return *taskLabel_; }
    ProgressView& taskProgressView() const { return *taskProgress_; }
    QToolButton& taskErrorButton() const { return *errorButton_; }
    // The open confirmation or report; none when closed.
    QMessageBox* confirmation() const { return confirmation_; }
    TaskErrorReport* errorReport() const { return errorReport_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void makeToolbar();
    void selectionDidChange();
    void applyState(bool reportFailures);
    void saveFrame();

    UserDefaults& defaults_;
    std::function<const PlayerServerManager::Servers&()> servers_;
    std::unique_ptr<PlayerRequestTransport> transport_;
    PlayerManagerModel model_;
    ScopedObserver serversObserver_;

    QSplitter* splitter_ = nullptr;
    PlayerManagerListView* list_ = nullptr;
    PlayerManagerInspectorView* inspector_ = nullptr;
    QAction* reset_ = nullptr;
    QWidget* taskStatus_ = nullptr;
    QLabel* taskLabel_ = nullptr;
    ProgressView* taskProgress_ = nullptr;
    QToolButton* errorButton_ = nullptr;
    QAction* taskStatusItem_ = nullptr;
    QAction* errorItem_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QPointer<TaskErrorReport> errorReport_;
};

} // namespace tandrel
