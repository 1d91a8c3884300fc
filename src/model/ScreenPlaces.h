#pragma once
// Where a scene's screens are: for each group and player, the slide its own slide number names
// (the first slide without a number), by identifier, so that the place outlasts edits that renumber
// the slides. A screen that an undo or a redo brings back into a group that stayed joins the group
// where it is now, as any screen joining mid-show does: putting it back where it was before would
// split the group, or move it off what the operator chose since. Main thread only.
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
    // is still in its composition; the rest stay, and so does a player that `otherEnd` has not
    // while it has the player's group.
    void restore(const Scene& scene, const ScreenPlaces& otherEnd) const;

private:
    bool holds(const std::string& item) const;
    std::optional<std::string> placeOf(const std::string& item) const;

    // Every group and player of the scene; a slide for those on one.
    struct Place {
        std::string item;
        std::optional<std::string> slide;
    };
    std::vector<Place> places_;
};

} // namespace tandrel
