#pragma once
// What the remote page and the cue interface need of the current scene. Implemented over the scene
// by the application; every call is made on the main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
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
    // Performs the cue with this identifier; false when the scene no longer has it.
    virtual bool performCue(const std::string& identifier) = 0;
    // The show's screens that have not yet taken the states last pushed to them (a performed cue's
    // among them): refused by a screen that follows another controller, not yet answered, or not
    // linked at all.
    virtual std::size_t screensYetToTakeState() const = 0;
    // `changed` runs after the cues, their order or their names changed.
    virtual void setCuesDidChange(std::function<void()> changed) = 0;
    // What the cues belong to (the scene): once it is gone, so are they.
    virtual std::weak_ptr<const void> cuesOwner() const = 0;
};

} // namespace tandrel
