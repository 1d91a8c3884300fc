#pragma once
// What a request thread reads of main-thread state, so that no answer waits for the main thread
// (which may be busy for seconds): the main thread publishes an immutable value, and a read asks
// for a fresh one (at most one waiting on the main queue), so that changes nobody announces, such
// as a document's new name, show from the next read on. Any thread, except where it says.
#include "model/foundation/MainQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tandrel {

template <class T> class MainThreadSnapshot {
public:
    // `make` builds the value; it runs on the main thread only. `main`: none, the installed main
    // queue.
    MainThreadSnapshot(MainQueue* main, std::function<T()> make)
        : state_(std::make_shared<State>(main, std::move(make))) {}

    // Publishes the value now. Main thread.
    void publish() const { state_->publish(); }

    // The value last published (none before the first), and a fresh one asked for.
    std::shared_ptr<const T> read() const {
        if (!state_->refreshWaiting.exchange(true)) {
            auto refresh = [weak = std::weak_ptr<State>(state_)] {
                if (auto state = weak.lock()) {
                    state->refreshWaiting = false;
                    state->publish();
                }
            };
            // A request thread may still read while the program ends and its main queue is gone.
            if (state_->main)
                state_->main->post(std::move(refresh));
            else
                postToMainQueue(std::move(refresh));
        }
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

private:
    // Shared with the posted refresh, which may run after the snapshot is gone.
    struct State {
        State(MainQueue* queue, std::function<T()> maker) : main(queue), make(std::move(maker)) {}
        void publish() {
            auto fresh = std::make_shared<const T>(make());
            std::lock_guard lock(mutex);
            value = std::move(fresh);
        }
        MainQueue* const main;
        const std::function<T()> make;
        std::atomic<bool> refreshWaiting = false;
        std::mutex mutex;
        std::shared_ptr<const T> value;
    };
    std::shared_ptr<State> state_;
};

} // namespace tandrel
