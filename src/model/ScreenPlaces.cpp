/*
 * Records, for each group and then each player of a scene, the identifier of the slide it shows,
 * and can later move the items back to those slides. `of` takes the snapshot, and `restore`
 * compares this snapshot with `otherEnd`, a second one. Only items whose place here differs from
 * their place there are moved. Slides are kept by identifier, so positions are worked out again
 * against each composition as it is now.
 */
#include "model/ScreenPlaces.h"

#include "model/Composition.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/Scene.h"
#include "model/Slide.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace tandrel {

namespace {

// The items in the order they go back: a group moves its players along, so they come after it.
void forEachItem(const Scene& scene, const std::function<void(PlayerItem&)>& visit) {
    for (const auto& group : scene.groups())
        visit(*group);
    for (const auto& group : scene.groups())
        for (const auto& player : group->players())
            visit(*player);
}

std::optional<std::string> shownSlide(const PlayerItem& item) {
    const auto composition = item.composition();
    if (!composition)
        return std::nullopt;
    const auto& slides = composition->slides();
    // Slide numbers count from 1, and an item without one reads as on the first slide. A number
    // outside the list, such as 3 with two slides, gives no slide.
    const auto number = item.data().slideNumber.value_or(1);
    if (number < 1 || number > std::int64_t(slides.size()))
        return std::nullopt;
    return slides[std::size_t(number - 1)]->identifier();
}

} // namespace

// Every item gets an entry, even one showing no slide, so `holds` can tell an item that was in the
// scene from one on no slide.
ScreenPlaces ScreenPlaces::of(const Scene& scene) {
    ScreenPlaces places;
    forEachItem(scene, [&](PlayerItem& item) {
        places.places_.push_back({item.identifier(), shownSlide(item)});
    });
    return places;
}

bool ScreenPlaces::holds(const std::string& item) const {
    return std::any_of(places_.begin(), places_.end(),
                       [&](const Place& entry) { return entry.item == item; });
}

std::optional<std::string> ScreenPlaces::placeOf(const std::string& item) const {
    auto place =
        std::find_if(places_.begin(), places_.end(), [&](const Place& entry) { return entry.item == item; });
    if (place == places_.end())
        return std::nullopt;
    return place->slide;
}

void ScreenPlaces::restore(const Scene& scene, const ScreenPlaces& otherEnd) const {
    forEachItem(scene, [&](PlayerItem& item) {
        // An item not in this snapshot, one on no slide here, one the other snapshot places the
        // same way, or one already on the slide is left alone.
        const auto place = placeOf(item.identifier());
        if (!place || place == otherEnd.placeOf(item.identifier()) || shownSlide(item) == place)
            return;
        const auto* player = dynamic_cast<const Player*>(&item);
        const auto group = player ? player->group() : nullptr;
        // The player was not in `otherEnd` but its group was there, so the player keeps following
        // its group.
        if (group && !otherEnd.holds(item.identifier()) && otherEnd.holds(group->identifier()))
            return;
        const auto composition = item.composition();
        const auto slide = composition ? composition->slide(*place) : nullptr;
        // `indexOfSlide` counts from 0 and `moveToSlide` takes a number from 1. A slide removed
        // since the snapshot has no index, so nothing moves.
        if (const auto index = slide ? composition->indexOfSlide(*slide) : std::nullopt)
            item.moveToSlide(std::int64_t(*index) + 1);
    });
}

} // namespace tandrel
