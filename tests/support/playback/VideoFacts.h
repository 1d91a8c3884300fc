#pragma once
// The facts of video files are read off the main thread: tests that play a composition's video
// layers at once read them first, as a player's tree would wait for them.

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"
#include "support/Eventually.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tandrel::test {

// Asks every layer of `composition` for its video, as playing it does, then runs `queue` while
// any layer's facts are still being read, and until nothing is posted; false when the reads do
// not end within the wait bound.
inline bool readVideoFacts(const Composition& composition, ManualMainQueue& queue) {
    std::vector<std::shared_ptr<Layer>> layers;
    for (const auto& [identifier, layer] : composition.overlayLayers())
        layers.push_back(layer);
    for (const auto& slide : composition.slides())
        for (const auto& [identifier, layer] : slide->baseLayers())
            layers.push_back(layer);
    for (const auto& layer : layers)
        layer->makeAsset();
    const bool read = eventually(queue, [&] {
        return std::none_of(layers.begin(), layers.end(),
                            [](const auto& layer) { return layer->awaitsAsset(); });
    });
    queue.drain();
    return read;
}

} // namespace tandrel::test
