#pragma once
// The current scene's document name and cues as the main thread last published them, for the
// request threads that build the remote page and look the cues up.
#include "media/server/CueService.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct PublishedCues {
    // A show whose cues the remote offered before another document took over.
    struct FormerShow {
        std::optional<std::string> title;
        std::vector<std::string> cueIdentifiers;
    };

    std::optional<std::string> title;
    std::vector<CueEntry> cues;
    // What the cues belong to (the scene): once it is gone, nothing is listed or found. Only asked
    // whether it is gone, so that a request thread never ends up holding the scene.
    std::weak_ptr<const void> owner;
    // Most recent last; shared, as every request copies what it reads.
    std::shared_ptr<const std::vector<FormerShow>> formerShows;

    // What `service` offers now; nothing without one. Main thread.
    static PublishedCues of(const CueService* service);

    // The title and cues to show: none once the scene is gone.
    std::optional<std::string> shownTitle() const;
    std::vector<CueEntry> shownCues() const;
    // The cue `text` names, as the scene looks it up: its identifier, or any one character and a
    // 1-based position ("x2"); none when it names none.
    std::optional<CueEntry> find(std::string_view text) const;
    // Why the cue identified by `identifier` is not performed when it is one of a show the remote
    // no longer offers (another document took over, or its own is gone); none for any other.
    std::optional<std::string> formerShowAnswer(std::string_view identifier) const;
};

} // namespace tandrel
