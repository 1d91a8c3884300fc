#pragma once

// When a media container asks again for what failed to come. Every failure it records has a way
// back that needs no person: the failure is forgotten, and whoever still needs the media asks for
// it anew, after a pause that doubles from the first up to the longest the settings allow (at once
// when the source is heard from anew, which the container tells itself). Nobody asking again is
// what forgets a failure for good. Main thread only.

#include "model/foundation/TimerHandle.h"

#include <functional>
#include <map>
#include <string>

namespace tandrel {

class FailureRetries {
public:
    // Forgets the failure of a name whose pause is over.
    using Retry = std::function<void(const std::string& name)>;

    // The pause after `failures` failures in a row: doubling from two seconds up to `longest` (a
    // second at least), so that a host in trouble is not asked again at a fixed rate.
    static double pause(int failures, double longest);

    explicit FailureRetries(Retry retry) : retry_(std::move(retry)) {}

    // A failure was recorded for `name`: it is retried after a pause longer than the one before, and
    // than the `pausesTaken` its download already paused between its own tries (the pauses go on
    // growing to the longest and stay there while it fails, however many downloads it takes).
    void recorded(const std::string& name, double longestPause, int pausesTaken = 0);
    // `name` came, or its failure was forgotten otherwise: nothing is due, and its next failure
    // pauses the shortest again.
    void forget(const std::string& name);
    void forgetAll() { entries_.clear(); }

private:
    struct Entry {
        int failures = 0;
        TimerHandle timer;
    };
    Retry retry_;
    std::map<std::string, Entry> entries_;
};

} // namespace tandrel
