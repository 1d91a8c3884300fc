#pragma once
// Where a scene's screens are: for each group and player, the slide its own slide number names
// (the first slide without a number), by identifier, so that the place outlasts edits that renumber
// the slides. Main thread only.
#include <string>
#include <vector>

namespace tandrel {

class Scene;

class ScreenPlaces {
public:
    static ScreenPlaces of(const Scene& scene);

    // Each group, then each player, still in the scene and showing another slide than its place
    // goes back to its place, when that slide is still in its composition; the rest stay.
    void restore(const Scene& scene) const;

    friend bool operator==(const ScreenPlaces&, const ScreenPlaces&) = default;

private:
    struct Place {
        std::string item;
        std::string slide;
        friend bool operator==(const Place&, const Place&) = default;
    };
    std::vector<Place> places_;
};

} // namespace tandrel
