/*
 * Fills a DiagnosticInputs snapshot for the diagnostic text. The switches come from the
 * environment first, and without them nothing else is read. It then copies the manager's state and
 * the environment's media clock, and walks the frame-source tree: each overlay and the slide queue
 * become a DiagnosticLayerSource through layerSource(), which names the media source under them by
 * its demangled class name from className().
 */
#include "runtime/DiagnosticInputs.h"

#include "engine/FrameSourceBlank.h"
#include "engine/environment/PlaybackEnvironment.h"
#include "engine/playback/FrameSourcePlayer.h"
#include "engine/playback/FrameSourceSlideQueue.h"
#include "engine/playback/PlaybackManager.h"
#include "model/Layer.h"
#include "model/Slide.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tandrel {

namespace {

// The class name of `source` without its namespace.
std::string className(const FrameSource& source) {
    int status = 0;
    // The demangled buffer comes from the C++ runtime's allocator and is released with std::free;
    // the mangled name from typeid is kept when demangling fails.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(source).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(source).name();
    auto colon = name.rfind("::");
    // Example: "tandrel::FrameSourcePlayer" gives "FrameSourcePlayer"; a name without "::" stays
    // whole.
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

DiagnosticLayerSource layerSource(const FrameSourceLayer& source) {
    DiagnosticLayerSource line;
    line.rate = source.rate();
    if (const auto& layer = source.layer()) {
        line.layerIdentifier = layer->identifier();
        line.layerName = layer->name();
    }
    // Without a base source the time and description stay empty, so the text prints its
    // placeholder time.
    if (const auto& media = source.base()) {
        line.currentTime = media->currentTime();
        line.sourceDescription = frameSourceDescription(className(*media), media.get());
    }
    return line;
}

} // namespace

DiagnosticInputs gatherDiagnosticInputs(const PlaybackManager& manager,
                                        const PlaybackEnvironment& environment, std::string_view stateName,
                                        double hostTime, std::uint64_t refreshes) {
    DiagnosticInputs inputs;
    inputs.switches = environment.diagnosticOverlay();
    // Without switches every other field keeps its default.
    if (!inputs.switches)
        return inputs;
    inputs.frozen = manager.isFrozen();
    inputs.mute = manager.mute();
    inputs.playbackStateName = std::string(stateName);
    inputs.waitingReason = manager.waitingReason();
    inputs.currentTrack = manager.currentTrack();
    inputs.hostTime = hostTime;
    inputs.vsyncRefreshes = refreshes;
    if (const auto& clock = environment.mediaClock())
        inputs.mediaClock = DiagnosticClock{clock->targetDiff, clock->initialTargetDiff};

    // The blank shared source supplies the preroll flags when the tree has no slide queue or the
    // queue has no media source under it.
    const FrameSource* media = FrameSourceBlank::shared().get();
    if (const auto& tree = manager.compositionFrameSource()) {
        for (const auto& overlay : tree->overlays())
            if (overlay)
                inputs.overlays.push_back(layerSource(*overlay));
        if (const auto& queue = tree->base()) {
            inputs.slideQueue = layerSource(*queue);
            if (const auto& slide = queue->slide())
                inputs.currentSlide = DiagnosticSlide{slide->identifier(), slide->name()};
            if (queue->base())
                media = queue->base().get();
        }
    }
    inputs.mediaPrerolled = media->isPrerolled;
    inputs.mediaPrerollFailed = media->prerollFailed;
    return inputs;
}

} // namespace tandrel
