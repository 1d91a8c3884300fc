/*
 * Ties the gateway scan, the list rows and the reset task to one `changed` callback that the
 * window answers by reading state(). refresh sends a scan and arms a timer whose pending state is
 * the spinner; reset starts a task whose completion stores its failures and notifies again.
 */
#include "ui/playermanager/PlayerManagerModel.h"

#include "gateway/GTandrel.h"
#include "model/foundation/MainQueue.h"

#include <algorithm>

namespace tandrel {

PlayerManagerModel::PlayerManagerModel(Services services) : services_(std::move(services)) {}

void PlayerManagerModel::notify(bool reportFailures) {
    if (changed)
        changed(reportFailures);
}

void PlayerManagerModel::refresh() {
    // The gateway function may be unset, or may return null while the gateway is stopped; either
    // way no scan goes out, but the spinner still runs.
    if (auto* gateway = services_.gateway ? services_.gateway() : nullptr)
        gateway->sendScan();
    // state() reports refreshing while this timer is pending, so the spinner shows for 350 ms and
    // the timer's notify lets the window hide it.
    refreshEnd_ = mainQueue().scheduleTimer(refreshDuration, [this] { notify(false); });
    notify(false);
}

ResetConfirmation PlayerManagerModel::resetConfirmation(std::optional<std::size_t> clickedRow) const {
    const auto& selected = rows_.selectedRows();
    // A valid clicked row outside the selection is reset alone; a click on a selected row or on
    // empty space uses the selection.
    if (clickedRow && *clickedRow < rows_.rows().size() &&
        std::find(selected.begin(), selected.end(), *clickedRow) == selected.end())
        return ResetConfirmation::forTargets(ResetTargets::split({rows_.rows()[*clickedRow]}));
    return ResetConfirmation::forTargets(ResetTargets::split(rows_.selectedServers()), selected.empty());
}

void PlayerManagerModel::reset(const ResetConfirmation& confirmation) {
    // Ignored while a task runs, for a one-button confirmation, or when no supported player is
    // left.
    if (task_ || !confirmation.resets || confirmation.supported.empty())
        return;
    taskErrors_.clear();
    auto* gateway = services_.gateway ? services_.gateway() : nullptr;
    task_ = resetPlayers(confirmation.supported, gateway, *services_.transport, services_.source,
                         [this](std::vector<PlayerFailure> failures) {
                             // The task is dropped before notify so that state() already reports
                             // idle and re-enables reset.
                             task_.reset();
                             taskErrors_ = std::move(failures);
                             notify(!taskErrors_.empty());
                         });
    notify(false);
}

PlayerManagerState PlayerManagerModel::state() const {
    PlayerManagerState state;
    state.resetEnabled = !task_ && !rows_.rows().empty();
    state.listCollapsed = rows_.rows().empty();
    state.refreshing = refreshEnd_.isPending();
    if (task_) {
        state.taskDescription = task_->description();
        state.taskProgress = task_->progress();
    }
    if (!taskErrors_.empty()) {
        state.errorButtonTitle = std::to_string(taskErrors_.size());
        for (const auto& failure : taskErrors_)
            state.errorSummary += (state.errorSummary.empty() ? "" : "\n") + failure.player.nodeInfo.name +
                                  ": " + failure.errorMessage;
    }
    return state;
}

} // namespace tandrel
