#pragma once
// The player manager window's behaviour without its widgets: the listed servers and their
// selection, the scan with its spinner, the reset from confirmation to its end, and what the window
// shows of it (the reset button, the collapsed list, the running task, the failures of the last
// one). The window applies `state()` whenever `changed` runs. Main thread only.
#include "model/foundation/TimerHandle.h"
#include "ui/playermanager/PlayerReset.h"
#include "ui/playermanager/ServerRows.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct PlayerManagerState {
    bool resetEnabled = false;
    bool listCollapsed = true;
    // A scan was just sent: the spinner turns, the refresh button is disabled and the no-player
    // view is hidden until it fades back in.
    bool refreshing = false;
    // The running task: its description and progress; none when idle.
    std::optional<std::string> taskDescription;
    std::shared_ptr<Progress> taskProgress;
    // The failures of the last task: their count as the button's title (empty hides it) and one
    // line per failure, "<node name>: <message>".
    std::string errorButtonTitle;
    std::string errorSummary;
};

class PlayerManagerModel {
public:
    static constexpr std::chrono::milliseconds refreshDuration{350};

    struct Services {
        PlayerRequestTransport* transport = nullptr;
        // The gateway while it runs, else none.
        std::function<GTandrel*()> gateway;
        // The media server's address as the player at the IPv4 address given hears this host, when
        // one runs; none is ever started for it.
        PlayerRequestTask::SourceFacing source;
    };
    explicit PlayerManagerModel(Services services);

    ServerRows& rows() { return rows_; }
    const ServerRows& rows() const { return rows_; }

    // Scans for players through the gateway (when it runs) and shows the spinner for a moment.
    void refresh();

    // The question to ask before resetting: the clicked row alone when it lies outside the
    // selection, else the selected servers (every row when none is selected).
    ResetConfirmation resetConfirmation(std::optional<std::size_t> clickedRow = std::nullopt) const;
    // The operator's consent: resets the servers the confirmation found supported. Nothing while a
    // task runs.
    void reset(const ResetConfirmation& confirmation);

    PlayerManagerState state() const;
    // Runs when a scan or a task starts or ends; `reportFailures` is true when a task ended with
    // failures (the window then opens the report by itself).
    std::function<void(bool reportFailures)> changed;

private:
    void notify(bool reportFailures);

    Services services_;
    ServerRows rows_;
    std::shared_ptr<PlayerRequestTask> task_;
    std::vector<PlayerFailure> taskErrors_;
    TimerHandle refreshEnd_;
};

} // namespace tandrel
