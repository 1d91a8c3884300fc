#pragma once
// A cue performed for a remote client that waits is "Performed" only once every screen of the show took
// the states the controller pushed: until then its answer waits, checked again every tenth of a
// second, and once the client's wait is over its deadline answers what is known. Main thread only.
#include "media/http/HTTPPendingAnswer.h"
#include "media/server/CueService.h"
#include "model/foundation/MainQueue.h"

#include <chrono>
#include <memory>
#include <vector>

namespace tandrel {

class CueTaking {
public:
    static constexpr Seconds checkInterval{0.1};

    struct Waiting {
        std::shared_ptr<HTTPPendingAnswer> pending;
        // Given once the screens took it.
        HTTPResponse performed;
        std::weak_ptr<CueService> cues;
        // When the client's wait ends: its deadline answered, the entry goes.
        std::chrono::steady_clock::time_point until;
    };

    // `main`: none, the installed main queue.
    explicit CueTaking(MainQueue* main) : main_(main) {}
    // Answers at once when no screen has a state to take.
    void await(Waiting waiting);

private:
    void check();

    MainQueue* const main_;
    std::vector<Waiting> waiting_;
    TimerHandle timer_;
};

} // namespace tandrel
