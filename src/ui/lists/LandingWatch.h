#pragma once
// What the operator does between a drop (or a chosen file) and its landing. An import's rows land
// only once its files are copied, which may be seconds later; meanwhile the show goes on. A landing
// takes the selection and the screens only when the operator did nothing since the drop: chose no
// other rows, layers or player, moved the previewed screens to no other slide, performed no cue,
// made or undid no edit of the show. After any of those the rows still land, but the selection and
// the screens stay where the operator (or the cue) put them: a landing that pulled them back would
// step the show away from the operator's later choice. What a landing itself does is no act of the
// operator for the drops still waiting. Main thread only.
#include "model/foundation/ScopedObserver.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tandrel {

class LayerListCompositor;
class Scene;
class Slide;
class UndoManager;

class LandingWatch {
public:
    // Watches from now: edits on `undo` (the document's; none: no edits are watched), cues of
    // `scene` (none: none), and the selections of `compositor` (the one the list follows) and the
    // slide it is on.
    LandingWatch(std::shared_ptr<UndoManager> undo, const std::shared_ptr<Scene>& scene,
                 const std::shared_ptr<LayerListCompositor>& compositor);
    ~LandingWatch();
    LandingWatch(const LandingWatch&) = delete;
    LandingWatch& operator=(const LandingWatch&) = delete;

    // Whether the operator did nothing since the watch began; `compositor`: the one the list follows
    // now (another: the operator chose another player).
    bool quiet(const std::shared_ptr<LayerListCompositor>& compositor) const;

    // Runs a landing: the edits, selection and screen moves it makes count for no watch.
    static void land(const std::function<void()>& landing);

private:
    bool quietSoFar() const;
    void acted();

    std::weak_ptr<UndoManager> undo_;
    std::uint64_t edits_ = 0;
    std::weak_ptr<LayerListCompositor> compositor_;
    bool followed_ = false;
    // The slide the compositor was on; none: none.
    std::weak_ptr<Slide> slide_;
    bool onSlide_ = false;
    bool acted_ = false;
    ScopedObserver itemObserver_;
    ScopedObserver layerObserver_;
    ScopedObserver cueObserver_;
};

} // namespace tandrel
