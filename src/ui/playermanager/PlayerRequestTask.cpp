/*
 * Sends one request to several players and reports them as one task. start records the targets
 * that have a URL in sent_, in step with the requests it sends, and arms a time-limit timer for
 * each. Whichever of answer or time limit comes first settles that entry through answer, which
 * updates progress and, after the last entry, schedules the end that hands the collected failures
 * to finished.
 */
#include "ui/playermanager/PlayerRequestTask.h"

#include "gateway/wire/Recipient.h"
#include "model/foundation/MainQueue.h"

namespace tandrel {

PlayerRequestTask::PlayerRequestTask(Private, std::string description, std::vector<PlayerFailure> failures,
                                     Finished finished)
    : description_(std::move(description)), failures_(std::move(failures)), finished_(std::move(finished)) {
    // Indeterminate until the first settled request sets a fraction.
    progress_->setIndeterminate(true);
}

std::shared_ptr<PlayerRequestTask> PlayerRequestTask::start(Request request,
                                                            const std::vector<PlayerServerInfo>& targets,
                                                            PlayerRequestTransport& transport,
                                                            std::vector<PlayerFailure> failures,
                                                            Finished finished) {
    auto task = std::make_shared<PlayerRequestTask>(Private{}, std::move(request.description),
                                                    std::move(failures), std::move(finished));
    std::vector<PlayerRequest> requests;
    for (const auto& target : targets) {
        if (auto url = playerRequestURL(target, request.path)) {
            // Entries in sent_ and requests are added together, so an index into one is valid for
            // the other.
            task->sent_.push_back({target, nullptr, {}, false});
            const auto to = Recipient::fromRawValue(target.server.endpoint);
            requests.push_back(
                makePlayerRequest(std::move(*url), request.body,
                                  request.source && to ? request.source(to->ipv4String()) : std::nullopt));
        } else {
            task->failures_.push_back({target, std::string(missingHTTPMessage)});
        }
    }
    // Even with nothing sent the end is scheduled, not run, so finished never runs inside start
    // and the caller holds the task first.
    if (requests.empty()) {
        task->scheduleEnd();
        return task;
    }
    // Completions and timers hold only a weak pointer; once the task is dropped they do nothing.
    std::weak_ptr<PlayerRequestTask> weak = task;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        auto& sent = task->sent_[index];
        sent.pending = transport.send(requests[index], [weak, index](PlayerAnswer answer) {
            if (auto alive = weak.lock())
                alive->answer(index, failureOfAnswer(answer));
        });
        sent.limit = mainQueue().scheduleTimer(PlayerRequest::timeLimit, [weak, index] {
            if (auto alive = weak.lock())
                alive->answer(index, std::string(timeoutMessage));
        });
    }
    return task;
}

void PlayerRequestTask::answer(std::size_t index, std::optional<std::string> failure) {
    auto& sent = sent_[index];
    // Both the answer and the time limit reach here, and only the first counts, so each request
    // adds exactly one to answered_.
    if (sent.answered)
        return;
    sent.answered = true;
    sent.limit.cancel();
    // Dropping the pending request abandons it when the time limit ended it.
    sent.pending.reset();
    if (failure)
        failures_.push_back({sent.player, std::move(*failure)});
    ++answered_;
    // With 4 requests, the second settled one sets 2 / 4 = 0.5.
    progress_->setFractionCompleted(double(answered_) / double(sent_.size()));
    if (answered_ == sent_.size())
        scheduleEnd();
}

void PlayerRequestTask::scheduleEnd() {
    std::weak_ptr<PlayerRequestTask> weak = weak_from_this();
    end_ = mainQueue().scheduleTimer(endDelay, [weak] {
        auto alive = weak.lock();
        if (!alive)
            return;
        alive->progress_->finish();
        // finished_ is moved out before it runs, so it can run only once.
        if (auto finished = std::move(alive->finished_))
            finished(std::move(alive->failures_));
    });
}

} // namespace tandrel
