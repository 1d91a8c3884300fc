#pragma once
// The current scene's cues as the main thread last published them, so that a request thread can
// tell a cue the remote names from one it does not without waiting for the main thread (which may
// be busy for seconds). Safe from any thread.
#include "media/server/CueService.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tandrel {

class PublishedCues {
public:
    // `owner`: what the cues belong to; once it is gone no cue is found.
    void publish(std::vector<CueEntry> cues, std::weak_ptr<const void> owner);
    // The cue `text` names, as the scene looks it up: its identifier, or any one character and a
    // 1-based position ("x2"); none when it names none.
    std::optional<CueEntry> find(std::string_view text) const;

private:
    mutable std::mutex mutex_;
    std::vector<CueEntry> cues_;
    std::weak_ptr<const void> owner_;
};

} // namespace tandrel
