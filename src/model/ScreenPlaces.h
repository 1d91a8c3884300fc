#pragma once
// Where a scene's screens are: for each group and player, the slide its own slide number names
// (the first slide without a number), by identifier, so that the place outlasts edits that renumber
// the slides. Main thread only.
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

class Scene;

class ScreenPlaces {
public:
    static ScreenPlaces of(const Scene& scene);

    // Each group, then each player, still in the scene whose place here is not its place in
    // `otherEnd` and that shows another slide than its place here goes back to it, when that slide
    // is still in its composition; the rest stay.
    void restore(const Scene& scene, const ScreenPlaces& otherEnd) const;

private:
    std::optional<std::string> placeOf(const std::string& item) const;

    struct Place {
        std::string item;
        std::string slide;
    };
    std::vector<Place> places_;
};

} // namespace tandrel
