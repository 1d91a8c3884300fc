#include "ui/lists/LandingWatch.h"

#include "model/Scene.h"
#include "model/Slide.h"
#include "model/foundation/UndoManager.h"
#include "ui/lists/SlideListCompositor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tandrel {

namespace {

// Every watch that lives, and how deep landings run now (main thread). Never destroyed: work ended
// at the program's end may still hold a watch.
std::vector<LandingWatch*>& liveLandingWatches() {
    static auto* const watches = new std::vector<LandingWatch*>;
    return *watches;
}
int landingDepth = 0;

} // namespace

LandingWatch::LandingWatch(std::shared_ptr<UndoManager> undo, const std::shared_ptr<Scene>& scene,
                           const std::shared_ptr<LayerListCompositor>& compositor)
    : undo_(undo), edits_(undo ? undo->changeCount() : 0), compositor_(compositor), followed_(compositor) {
    // The slide the screens are on is compared at the landing rather than its changes heard: the
    // preview also says its slide changed when the slide's media end loading, which is no act.
    if (auto slide = compositor ? compositor->currentSlide() : nullptr) {
        slide_ = slide;
        onSlide_ = true;
    }
    auto observe = [this](std::string_view name, ObjectIdentity sender) {
        return ScopedObserver(std::string(name), sender, [this](const Notification&) { acted(); });
    };
    if (compositor) {
        const ObjectIdentity selection = compositor->notificationSender();
        itemObserver_ = observe(SlideListCompositor::currentItemDidChangeNotification, selection);
        layerObserver_ = observe(LayerListCompositor::currentLayerDidChangeNotification, selection);
    }
    if (scene)
        cueObserver_ = observe(Scene::cueDidGoNotification, scene);
    liveLandingWatches().push_back(this);
}

LandingWatch::~LandingWatch() {
    auto& watches = liveLandingWatches();
    watches.erase(std::remove(watches.begin(), watches.end(), this), watches.end());
}

void LandingWatch::acted() {
    if (landingDepth == 0)
        acted_ = true;
}

bool LandingWatch::quietSoFar() const {
    if (acted_)
        return false;
    auto undo = undo_.lock();
    return !undo || undo->changeCount() == edits_;
}

bool LandingWatch::quiet(const std::shared_ptr<LayerListCompositor>& compositor) const {
    // Held weakly: a compositor made after this one went may take its address.
    const bool same = followed_ ? compositor && compositor == compositor_.lock() : !compositor;
    if (!same)
        return false;
    const auto slide = compositor ? compositor->currentSlide() : nullptr;
    const bool stayed = onSlide_ ? slide && slide == slide_.lock() : !slide;
    return stayed && quietSoFar();
}

void LandingWatch::land(const std::function<void()>& landing) {
    // The watches the operator left alone so far skip what the landing edits.
    std::vector<LandingWatch*> quietBefore;
    for (LandingWatch* watch : liveLandingWatches())
        if (watch->quietSoFar())
            quietBefore.push_back(watch);
    ++landingDepth;
    struct Ending {
        ~Ending() { --landingDepth; }
    } ending;
    landing();
    const auto& live = liveLandingWatches();
    for (LandingWatch* watch : quietBefore)
        if (std::find(live.begin(), live.end(), watch) != live.end())
            if (auto undo = watch->undo_.lock())
                watch->edits_ = undo->changeCount();
}

} // namespace tandrel
