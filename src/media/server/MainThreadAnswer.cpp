/*
 * Races the work posted to the main queue against the start deadline and abandonment through a
 * shared Hop. Whichever claims it first decides which single answer, if any, is given.
 */
#include "media/server/MainThreadAnswer.h"

#include <mutex>

namespace tandrel {

void answerOnMainThread(MainQueue& main, const std::shared_ptr<HTTPPendingAnswer>& pending,
                        std::chrono::milliseconds startTimeout, std::function<HTTPResponse()> work,
                        HTTPResponse late) {
    // start and withdraw exclude each other under one mutex, so a run and a withdrawal never both
    // succeed.
    struct Hop {
        std::mutex mutex;
        bool started = false;
        bool withdrawn = false;
        // Whether the work may still start; once true, nothing else may answer.
        bool start() {
            std::lock_guard lock(mutex);
            if (withdrawn)
                return false;
            started = true;
            return true;
        }
        bool withdraw() {
            std::lock_guard lock(mutex);
            if (started)
                return false;
            withdrawn = true;
            return true;
        }
    };
    auto hop = std::make_shared<Hop>();
    // Abandonment only withdraws, since nobody waits for an answer.
    pending->onAbandoned([hop] { hop->withdraw(); });
    std::weak_ptr<HTTPPendingAnswer> weakPending = pending;
    pending->setDeadline(startTimeout, [hop, weakPending, late = std::move(late)] {
        if (!hop->withdraw())
            return;
        if (auto answer = weakPending.lock())
            answer->answer(late);
    });
    main.post([hop, pending, work = std::move(work)] {
        if (!hop->start())
            return;
        // Starts as 500, so work that throws still answers with that status.
        HTTPResponse response(500);
        try {
            response = work();
        } catch (...) {
        }
        pending->answer(std::move(response));
    });
}

} // namespace tandrel
