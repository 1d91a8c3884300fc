#pragma once

// A named place the show can jump to. The scene holds the cues in show order; in each group's
// composition a cue mark with the cue's identifier places it. A rename registers undo of the old
// name, finding the cue again by identifier. Main thread only.

#include "model/records/CueData.h"

#include <memory>
#include <string>
#include <string_view>

namespace tandrel {

class Scene;
class UndoManager;

class Cue final {
public:
    // Posted with the cue as object when its record changed (then "sceneDataDidChange").
    static constexpr std::string_view dataDidChangeNotification = "cueDataDidChange";

    Cue(std::string identifier, std::string name, std::weak_ptr<Scene> scene);
    Cue(const Cue&) = delete;
    Cue& operator=(const Cue&) = delete;

    const std::string& identifier() const { return identifier_; }
    const CueData& data() const { return data_; }
    // For the cue list and cue marks, which write the record as a whole (no undo).
    void setData(CueData data);
    const std::string& name() const { return data_.name; }
    // Registers the restore of the old name with the document's undo manager.
    void setName(const std::string& name);
    // The same with `undoManager` (none: nothing registered).
    void setName(const std::string& name, UndoManager* undoManager);
    std::shared_ptr<Scene> scene() const { return scene_.lock(); }

private:
    void dataDidSet(const CueData& previous);

    const std::string identifier_;
    CueData data_;
    const std::weak_ptr<Scene> scene_;
};

} // namespace tandrel
