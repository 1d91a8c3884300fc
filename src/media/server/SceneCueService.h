#pragma once
// The remote page's and the cue interface's view of a scene: its document's name, its cues, and
// performing the cue a request names. Holds the scene weakly: a closed document's scene offers no
// cues. Main thread only, as the server calls it.
#include "media/server/CueService.h"

#include <memory>

namespace tandrel {

class Scene;

class SceneCueService final : public CueService {
public:
    explicit SceneCueService(std::weak_ptr<Scene> scene);

    std::optional<std::string> documentTitle() const override;
    std::vector<CueEntry> cues() const override;
    std::optional<CueEntry> performCue(std::string_view text) override;

private:
    std::weak_ptr<Scene> scene_;
};

} // namespace tandrel
