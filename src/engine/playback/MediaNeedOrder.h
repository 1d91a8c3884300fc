#pragma once

// The order in which a player needs the media of its composition: the slide about to show first,
// then the one on screen, then the slides after it, each with the overlays shown on it; overlays
// shown on no slide last. The slides that show or come next are near: a full cache keeps theirs.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class Composition;
class Slide;

struct MediaNeedOrder {
    std::vector<std::string> media;                 // file media names, each once, soonest first
    std::size_t nearCount = 0;                      // the first ones, of the slides near the current one
    std::vector<std::shared_ptr<Slide>> nearSlides; // those slides, each once, soonest first

    // `target`: the slide about to show (else the current one); `current`: the one on screen.
    static MediaNeedOrder of(const Composition& composition, const std::shared_ptr<Slide>& target,
                             const std::shared_ptr<Slide>& current,
                             const std::optional<std::string>& playerID);
    // Slides after the one about to show whose media count as near.
    static constexpr std::size_t nearSlidesAhead = 2;
};

} // namespace tandrel
