/*
 * Orders the file media that one player needs across a composition, most urgent first and each
 * media name once. The target and current slides come first when they differ, then every slide
 * going round from the target (or the current one), then every overlay. It also reports how many
 * of those names belong to the near slides, and which slides those are.
 */
#include "engine/playback/MediaNeedOrder.h"

#include "model/Composition.h"
#include "model/Layer.h"
#include "model/Slide.h"

#include <algorithm>

namespace tandrel {

namespace {

bool isFileLayer(const Layer& layer) {
    return layer.media() && (layer.kind() == LayerKind::videoFile || layer.kind() == LayerKind::imageFile);
}

class NeedList {
public:
    void add(const Layer& layer) {
        // Keeps only video and image files that have media, and drops repeats, so a file's
        // position in the list is the first place it is needed.
        if (isFileLayer(layer) && std::find(media.begin(), media.end(), *layer.media()) == media.end())
            media.push_back(*layer.media());
    }
    void addSlide(const Composition& composition, const Slide& slide,
                  const std::optional<std::string>& playerID) {
        if (auto base = slide.baseLayerForPlayer(playerID))
            add(*base);
        // An overlay counts for a slide only when its visibility map has an entry for that slide
        // set to true. A missing map or entry leaves it out.
        for (const auto& [identifier, overlay] : composition.overlayLayers()) {
            const auto& shownOn = overlay->state().visibleOn;
            if (!shownOn)
                continue;
            auto shown = shownOn->find(slide.identifier());
            if (shown != shownOn->end() && shown->second)
                add(*overlay);
        }
    }
    std::vector<std::string> media;
};

} // namespace

MediaNeedOrder MediaNeedOrder::of(const Composition& composition, const std::shared_ptr<Slide>& target,
                                  const std::shared_ptr<Slide>& current,
                                  const std::optional<std::string>& playerID) {
    NeedList list;
    std::vector<std::shared_ptr<Slide>> near;
    const auto addNear = [&](const std::shared_ptr<Slide>& slide) {
        if (std::find(near.begin(), near.end(), slide) == near.end())
            near.push_back(slide);
    };
    const auto& slides = composition.slides();
    auto first = std::find(slides.begin(), slides.end(), target ? target : current);
    // The round starts at the target, else the current slide, and at index 0 when that slide is
    // not listed. For example, with five slides and a start of 3, the steps visit 3, 4, 0, 1, 2.
    const std::size_t start = first == slides.end() ? 0 : std::size_t(first - slides.begin());
    // Capped by the slide count, so for an empty composition it is 0 and the loop adds nothing.
    std::size_t nearSlides = std::min(slides.size(), nearSlidesAhead + 1);
    if (target && current && target != current) {
        list.addSlide(composition, *target, playerID);
        list.addSlide(composition, *current, playerID);
        addNear(target);
        addNear(current);
    }
    // With no differing target and current, this starts at 0. It is raised again after the last
    // near step, so it counts the media of the target, the current slide and the near slides
    // together.
    std::size_t nearCount = list.media.size();
    for (std::size_t step = 0; step < slides.size(); ++step) {
        const std::shared_ptr<Slide>& slide = slides[(start + step) % slides.size()];
        list.addSlide(composition, *slide, playerID);
        if (step < nearSlides)
            addNear(slide);
        if (step + 1 == nearSlides)
            nearCount = list.media.size();
    }
    // Every overlay is added at the end, including ones visible on no slide, so their media still
    // comes after all the slides' media.
    for (const auto& [identifier, overlay] : composition.overlayLayers())
        list.add(*overlay);
    return {std::move(list.media), nearCount, std::move(near)};
}

} // namespace tandrel
