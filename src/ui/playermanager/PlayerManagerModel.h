#pragma once
// The player manager window's behaviour without its widgets: the listed servers and their
// selection, the reset from confirmation to its end, and what the window shows of it (the reset
// button, the collapsed list, the running task, the failures of the last one). The window applies
// `state()` whenever `changed` runs. Main thread only.
#include "ui/playermanager/PlayerReset.h"
#include "ui/playermanager/ServerRows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

struct PlayerManagerState {
    bool resetEnabled = false;
    bool listCollapsed = true;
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
    struct Services {
        PlayerRequestTransport* transport = nullptr;
        // The gateway while it runs, else none.
        std::function<GTandrel*()> gateway;
        // The media server's base address when one runs; none is ever started for it.
        std::function<std::optional<std::string>()> source;
    };
    explicit PlayerManagerModel(Services services);

    ServerRows& rows() { return rows_; }
    const ServerRows& rows() const { return rows_; }

    // The question to ask before resetting the selected servers (every row when none is selected).
    ResetConfirmation resetConfirmation() const;
    // The operator's consent: resets the supported servers among the selected ones.
    void reset();

    PlayerManagerState state() const;
    // Runs when a task starts or ends; `reportFailures` is true when a task ended with failures
    // (the window then opens the report by itself).
    std::function<void(bool reportFailures)> changed;

private:
    Services services_;
    ServerRows rows_;
    std::shared_ptr<PlayerRequestTask> task_;
    std::vector<PlayerFailure> taskErrors_;
};

} // namespace tandrel
