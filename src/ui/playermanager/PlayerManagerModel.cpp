#include "ui/playermanager/PlayerManagerModel.h"

namespace tandrel {

PlayerManagerModel::PlayerManagerModel(Services services) : services_(std::move(services)) {}

ResetConfirmation PlayerManagerModel::resetConfirmation() const {
    return ResetConfirmation::forTargets(ResetTargets::split(rows_.selectedServers()),
                                         rows_.selectedRows().empty());
}

void PlayerManagerModel::reset() {
    if (task_)
        return;
    auto targets = ResetTargets::split(rows_.selectedServers());
    if (targets.supported.empty())
        return;
    taskErrors_.clear();
    auto* gateway = services_.gateway ? services_.gateway() : nullptr;
    auto source = services_.source ? services_.source() : std::nullopt;
    task_ = resetPlayers(targets.supported, gateway, *services_.transport, std::move(source),
                         [this](std::vector<PlayerFailure> failures) {
                             task_.reset();
                             taskErrors_ = std::move(failures);
                             if (changed)
                                 changed(!taskErrors_.empty());
                         });
    if (changed)
        changed(false);
}

PlayerManagerState PlayerManagerModel::state() const {
    PlayerManagerState state;
    state.resetEnabled = !task_ && !rows_.rows().empty();
    state.listCollapsed = rows_.rows().empty();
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
