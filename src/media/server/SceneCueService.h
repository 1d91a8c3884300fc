#pragma once
// The remote page's and the cue interface's view of a scene: its document's name, its cues (and
// when they change), and performing a cue. Holds the scene weakly: a closed document's scene offers
// no cues. Main thread only, as the server calls it.
#include "media/server/CueService.h"
#include "model/foundation/ScopedObserver.h"

#include <memory>

namespace tandrel {

class Scene;

class SceneCueService final : public CueService {
public:
    explicit SceneCueService(std::weak_ptr<Scene> scene);

    std::optional<std::string> documentTitle() const override;
    std::vector<CueEntry> cues() const override;
    bool performCue(const std::string& identifier) override;
    std::size_t screensYetToTakeState() const override;
    void setCuesDidChange(std::function<void()> changed) override;
    std::weak_ptr<const void> cuesOwner() const override { return scene_; }

private:
    std::weak_ptr<Scene> scene_;
    ScopedObserver cueListObserver_;
    ScopedObserver dataObserver_; // a cue's rename is told as the scene's change
    ScopedObserver nameObserver_; // the page's title is the document's name
};

} // namespace tandrel
