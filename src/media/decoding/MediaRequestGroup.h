#pragma once
// The request pattern of the container's decoded-media caches (still images, thumbnails): a value
// is made once per name on a work queue, however many ask for it while it is made; requesters are
// answered in the order they asked, on the main thread; names whose making failed answer nothing
// until they are forgotten (or, when the failure was a transfer's, until they are asked for again:
// a host may give later what it did not give now); a reset empties everything and answers the
// waiting requesters with nothing. Requests, deliveries and resets run on the main thread. Work
// that reads a file of another host waits for its transfer without holding a worker: the transfers
// of every host come in on one thread of the group's, so that a slow host never holds back a local
// file, another host's or its own other files, and slow hosts add no threads; the work a reset or
// the group's end leaves without requesters is told to stop, so nobody waits for a transfer, nor for
// the memory of still decodes. A value made from another host's file is kept only while a requester
// holds it, never beyond: its host may serve another file under the same address, and the next
// request after the last holder let go asks the host again (those made meanwhile share it).
#include "media/HTTPFetch.h"
#include "media/MediaName.h"
#include "media/decoding/DecodeMemory.h"
#include "media/decoding/MemoryCache.h"
#include "media/decoding/WeakCache.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/WorkQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandrel {

template <class Value> class MediaRequestGroup {
public:
    using Result = std::shared_ptr<const Value>;
    using Completion = std::function<void(const Result&)>;
    // Hands the work's result to its requesters: what it made, or none and why.
    class Deliver {
    public:
        explicit Deliver(std::function<void(Result, std::string, bool)> to) : to_(std::move(to)) {}
        void operator()(Result made) const { to_(std::move(made), {}, true); }
        void refuse(std::string why) const { to_(nullptr, std::move(why), true); }
        // Refuses for these requesters only: the next request tries again.
        void refuseForNow(std::string why) const { to_(nullptr, std::move(why), false); }

    private:
        std::function<void(Result, std::string, bool)> to_;
    };
    // Runs on the work queue and calls `deliver` with what it made (or refuses); it may go on
    // working afterwards (saving, for instance). Work that delivers nothing counts as a failure.
    // Once `cancelled` is set nobody takes its result: a long transfer should end.
    using Work = std::function<void(const Deliver& deliver, const std::atomic<bool>& cancelled)>;

    // The file of another host that work needs before it runs.
    struct Download {
        std::string url;
        HTTPFetchLimits limits;
    };
    // Work on the downloaded file's bytes, or on the error that ended its transfer (and no bytes).
    using WorkOnDownload =
        std::function<void(const Deliver& deliver, const std::atomic<bool>& cancelled,
                           const std::optional<MediaLoadError>& error, const std::string& body)>;

    struct Settings {
        std::string queueName;
        std::size_t costLimit;                         // of the strong cache
        std::function<std::size_t(const Value&)> cost; // bytes a value holds
        std::function<void()> announceNewValue;        // after a value was delivered
    };

    explicit MediaRequestGroup(Settings settings)
        : state_(std::make_shared<State>(std::move(settings))),
          queue_(std::make_unique<WorkQueue>(state_->settings.queueName, workers)) {}
    // Running work is told to stop, then waited for.
    ~MediaRequestGroup() { endWork(); }
    MediaRequestGroup(const MediaRequestGroup&) = delete;
    MediaRequestGroup& operator=(const MediaRequestGroup&) = delete;

    // Answers the value at once when it is at hand (the completion runs before the return), else
    // none: after a failure the completion gets none at once; otherwise it waits for the value,
    // whose making starts unless it already runs. `makeWork` is asked only when work starts.
    Result request(const MediaName& name, Completion completion, const std::function<Work()>& makeWork) {
        Result answer;
        if (!begin(name, std::move(completion), answer))
            return answer;
        queue_->add(
            task(state_, name, state_->generation, state_->cancelled, Keeping::beyondUse, makeWork()));
        return nullptr;
    }

    // The same for work that needs `download` first: it waits for the file's bytes (or the error
    // that ended their transfer) without holding a worker.
    Result request(const MediaName& name, Completion completion,
                   const std::function<WorkOnDownload()>& makeWork, Download download) {
        Result answer;
        if (!begin(name, std::move(completion), answer))
            return answer;
        if (!fetcher_)
            fetcher_ = std::make_unique<HTTPFetchDriver>();
        // The driver ends before the queue, and calls no completion after. Its thread must not read
        // what the main thread changes: the work's generation is taken now.
        fetcher_->fetch(std::move(download.url), std::move(download.limits), state_->cancelled,
                        [queue = queue_.get(), weakState = std::weak_ptr<State>(state_), name,
                         generation = state_->generation, cancelled = state_->cancelled, work = makeWork()](
                            std::optional<MediaLoadError> error, std::shared_ptr<const std::string> body) {
                            // Told to stop, the work answers none at once (to no one after a reset).
                            if (*cancelled) {
                                task(weakState, name, generation, cancelled, Keeping::whileHeld,
                                     [](const Deliver&, const auto&) {})();
                                return;
                            }
                            queue->add(task(weakState, name, generation, cancelled, Keeping::whileHeld,
                                            [work, error = std::move(error), body = std::move(body)](
                                                const Deliver& deliver, const std::atomic<bool>& cancelled) {
                                                static const std::string none;
                                                work(deliver, cancelled, error, body ? *body : none);
                                            }));
                        });
        return nullptr;
    }

    // Empties the caches and the failed set, withdraws work not yet started and answers every
    // waiting requester with none; work still running delivers to no one.
    void reset() {
        State& state = *state_;
        state.strong.removeAll();
        state.weak.removeAll();
        if (queue_)
            queue_->cancelPending();
        state.cancelled->store(true);
        DecodeMemory::stills().wakeAbandoned();
        state.cancelled = std::make_shared<std::atomic<bool>>(false);
        ++state.generation;
        state.failed.clear();
        auto waiting = std::exchange(state.inProgress, {});
        for (auto& [name, completions] : waiting)
            for (auto& completion : completions)
                completion(nullptr);
    }

    // At the program's end: work not yet started is withdrawn, running work is told to stop and
    // waited for, and no work starts after. What it delivers waits for a main queue that runs no more.
    void endWork() {
        state_->ended = true;
        state_->cancelled->store(true);
        DecodeMemory::stills().wakeAbandoned();
        fetcher_.reset();
        queue_.reset();
    }

    // The file of a failed name may be there now: the next request tries again.
    void forgetFailure(const MediaName& name) { state_->failed.erase(name); }

    bool isInProgress(const MediaName& name) const { return state_->inProgress.contains(name); }
    bool hasFailed(const MediaName& name) const { return state_->failed.contains(name); }
    // Whether its failure stands until the name is forgotten, not only until it is asked for again.
    bool keepsFailure(const MediaName& name) const {
        auto failure = state_->failed.find(name);
        return failure != state_->failed.end() && failure->second.kept;
    }
    // Why the name's work failed, when it said; none when it has not failed or said nothing.
    std::optional<std::string> failureReason(const MediaName& name) const {
        auto failure = state_->failed.find(name);
        if (failure == state_->failed.end() || failure->second.why.empty())
            return std::nullopt;
        return failure->second.why;
    }

private:
    // Two at a time, as decoding is what takes the time: transfers hold no worker.
    static constexpr int workers = 2;

    // Whether work must start for `name`; else `answer` holds the answer, given to the completion.
    bool begin(const MediaName& name, Completion completion, Result& answer) {
        State& state = *state_;
        answer = state.weak.object(name);
        if (!answer)
            answer = state.strong.object(name.rawValue);
        if (auto failure = state.failed.find(name); failure != state.failed.end() && !failure->second.kept)
            state.failed.erase(failure);
        if (answer || state.failed.contains(name)) {
            if (completion)
                completion(answer);
            return false;
        }
        if (auto waiting = state.inProgress.find(name); waiting != state.inProgress.end()) {
            if (completion)
                waiting->second.push_back(std::move(completion));
            return false;
        }
        if (state.ended)
            return false; // the program ends: its completion is never called
        auto& waiting = state.inProgress[name];
        if (completion)
            waiting.push_back(std::move(completion));
        return true;
    }

    struct State;
    // Whether a made value stays in the strong cache after its requesters let it go.
    enum class Keeping { beyondUse, whileHeld };
    // `work` for `name` as the queue runs it, delivering on the main thread to the generation asked in.
    static Task task(std::weak_ptr<State> weakState, MediaName name, std::uint64_t generation,
                     std::shared_ptr<std::atomic<bool>> cancelled, Keeping keeping, Work work) {
        return [weakState = std::move(weakState), name = std::move(name), generation,
                cancelled = std::move(cancelled), keeping, work = std::move(work)] {
            bool delivered = false;
            const Deliver deliver([&](Result made, std::string why, bool kept) {
                if (std::exchange(delivered, true))
                    return;
                // Work that a process-wide container waits for at exit ends after the main queue.
                postToMainQueue([weakState, name, generation, keeping, made = std::move(made),
                                 failure = Failure{std::move(why), kept}] {
                    if (auto alive = weakState.lock())
                        alive->deliver(name, generation, keeping, made, failure);
                });
            });
            try {
                work(deliver, *cancelled);
            } catch (...) {
                // Media come from outside; whatever they make the decoders throw is a failed load.
            }
            deliver(nullptr);
        };
    }

    // Why a name's work failed (empty when it did not say), and whether the failure stands until the
    // name is forgotten rather than until it is asked for again.
    struct Failure {
        std::string why;
        bool kept = true;
    };

    struct State {
        explicit State(Settings settings) : settings(std::move(settings)), strong(this->settings.costLimit) {}

        void deliver(const MediaName& name, std::uint64_t madeInGeneration, Keeping keeping,
                     const Result& value, const Failure& failure) {
            if (madeInGeneration != generation)
                return; // reset since: its requesters had their answer
            if (value) {
                if (keeping == Keeping::beyondUse)
                    strong.setObject(value, name.rawValue, settings.cost(*value));
                else
                    strong.removeObject(name.rawValue); // one kept from a file at hand before
                weak.setObject(value, name);
            } else {
                failed[name] = failure;
            }
            auto completions = std::move(inProgress[name]);
            inProgress.erase(name);
            for (auto& completion : completions)
                completion(value);
            if (value && settings.announceNewValue)
                settings.announceNewValue();
        }

        Settings settings;
        MemoryCache<const Value> strong;
        WeakCache<MediaName, const Value> weak;
        std::unordered_map<MediaName, std::vector<Completion>> inProgress;
        std::unordered_map<MediaName, Failure> failed;
        std::uint64_t generation = 0;
        bool ended = false;
        // Of the work of this generation.
        std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    };

    std::shared_ptr<State> state_;
    // Destroyed first: running work finishes before the state goes, and the transfers end before
    // the queue they hand their work to.
    std::unique_ptr<WorkQueue> queue_;
    std::unique_ptr<HTTPFetchDriver> fetcher_;
};

} // namespace tandrel
