#pragma once
// What the remote page and the cue interface need of the current scene. Implemented over the scene
// by the application; every call is made on the main thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

struct CueEntry {
    std::string identifier;
    std::string name;
};

class CueService {
public:
    virtual ~CueService() = default;
    // The display name of the scene's document, when it has one.
    virtual std::optional<std::string> documentTitle() const = 0;
    // The scene's cues in list order.
    virtual std::vector<CueEntry> cues() const = 0;
    // Finds the cue the text identifies (an identifier, or one character and a 1-based position)
    // and performs it; answers the cue performed, or none when no cue matches.
    virtual std::optional<CueEntry> performCue(std::string_view text) = 0;
};

} // namespace tandrel
