/*
 * Carries out the document window's commands on the scene's player groups and on the player the
 * compositor previews. It also holds helpers for cue number keys, the online check and moving
 * focus between the three lists. Every command accepts a null document or compositor and then does
 * nothing. Whole-scene commands loop over groupsOf. Selection commands go through
 * compositor->player().
 */
#include "ui/window/DocumentCommands.h"

#include "document/SceneDocument.h"
#include "model/Composition.h"
#include "model/Cue.h"
#include "model/Layer.h"
#include "model/Player.h"
#include "model/PlayerGroup.h"
#include "model/PlayerItem.h"
#include "model/Scene.h"
#include "model/Slide.h"
#include "model/records/ModelEnumerations.h"
#include "ui/editing/WindowCompositor.h"

#include <algorithm>
#include <charconv>

namespace tandrel {

namespace {

// The three lists that focus moves among are numbered 0 to 2.
constexpr int listCount = 3;

const std::vector<std::shared_ptr<PlayerGroup>>& groupsOf(const SceneDocument& document) {
    return document.scene()->groups();
}

} // namespace

bool isPlayingAnywhere(const SceneDocument* document) {
    if (!document)
        return false;
    const auto& groups = groupsOf(*document);
    return std::any_of(groups.begin(), groups.end(), [](const auto& group) { return group->isPlaying(); });
}

void togglePlayPause(const SceneDocument* document) {
    if (!document)
        return;
    // If any group plays, every group is paused; only when none plays does every group start, so a
    // mixed state ends fully paused.
    const bool play = !isPlayingAnywhere(document);
    for (const auto& group : groupsOf(*document))
        group->setIsPlaying(play);
}

void toggleSpecialTrack(const SceneDocument* document, SpecialTrack track) {
    if (!document)
        return;
    const bool shown = document->activeSpecialTracks().contains(track);
    // An active track is cleared by sending an empty identifier; otherwise the track's raw value
    // goes to every group.
    const std::string identifier(shown ? std::string_view() : rawValue(track));
    for (const auto& group : groupsOf(*document))
        group->setTrackID(identifier);
}

void rewindTrack(const SceneDocument* document) {
    if (!document)
        return;
    for (const auto& group : groupsOf(*document)) {
        // The slide number is left empty and the time set to 0, and every overlay layer of the
        // group's composition is also set to 0.
        group->setSlide(std::nullopt, 0);
        if (auto composition = group->composition())
            for (const auto& [identifier, layer] : composition->overlayLayers())
                group->setLayer(identifier, 0, false);
    }
}

void restartTrack(const SceneDocument* document, WindowCompositor* compositor) {
    if (!document)
        return;
    for (const auto& group : groupsOf(*document))
        for (const auto& player : group->players())
            player->setSlide(0, 0);
    if (compositor)
        compositor->goToSlide(0, 0);
}

void rewindSlide(WindowCompositor* compositor) {
    auto player = compositor ? compositor->player() : nullptr;
    if (!player)
        return;
    // A player without a slide number falls back to 0. The preview then goes to the same number at
    // time 0.
    const std::int64_t number = player->slideNumber().value_or(0);
    player->setSlide(number, 0);
    compositor->goToSlide(number, 0);
}

void togglePlaySlide(WindowCompositor* compositor) {
    auto player = compositor ? compositor->player() : nullptr;
    if (player)
        player->setIsPlaying(!player->isPlaying());
}

void goToNeighbourSlide(WindowCompositor* compositor, Direction direction) {
    auto player = compositor ? compositor->player() : nullptr;
    auto composition = player ? player->composition() : nullptr;
    if (!composition)
        return;
    std::shared_ptr<Slide> target;
    // The neighbour is taken from the compositor's current slide. The player receives its index
    // plus one, for example index 2 becomes slide 3.
    if (auto current = compositor->currentSlide())
        target =
            direction == Direction::next ? compositor->slideAfter(current) : compositor->slideBefore(current);
    if (target)
        if (auto index = composition->indexOfSlide(*target)) {
            player->setSlide(std::int64_t(*index) + 1, std::nullopt);
            return;
        }
    // This is the fallback when there is no current slide, no neighbour, or a neighbour outside
    // the composition. Next goes to slide 1 and previous to the last slide, for example 4 of 4.
    const auto& slides = composition->slides();
    if (slides.empty())
        return;
    player->setSlide(direction == Direction::next ? 1 : std::int64_t(slides.size()), std::nullopt);
}

std::shared_ptr<Cue> cueForKey(const Scene& scene, std::string_view characters) {
    int digit = -1;
    auto [end, error] = std::from_chars(characters.data(), characters.data() + characters.size(), digit);
    // The whole text must parse as one integer from 0 to 9. For example "12" and "-3" fail the
    // range check, and "3a" leaves characters unparsed.
    if (error != std::errc() || end != characters.data() + characters.size() || digit < 0 || digit > 9)
        return nullptr;
    // Key 0 stands for the tenth cue. For example "3" gives cues[2], and "0" with nine cues gives
    // null.
    const std::size_t position = digit == 0 ? 10 : std::size_t(digit);
    const auto& cues = scene.cues();
    return position <= cues.size() ? cues[position - 1] : nullptr;
}

bool isOnline(const SceneDocument* document, const Scene* currentScene) {
    // Online means the document's scene is the current scene. Without a document it means there is
    // no current scene at all.
    return document ? document->scene().get() == currentScene : currentScene == nullptr;
}

std::optional<int> focusTarget(std::optional<int> focused, bool otherFocus, Direction direction) {
    if (otherFocus)
        return std::nullopt;
    const int step = direction == Direction::next ? 1 : -1;
    // With no list focused, next goes to the last list (2) and previous to the first (0).
    // Otherwise it moves by one, so next from 2 gives 3, which is out of range and yields none.
    const int target = focused ? *focused + step : (direction == Direction::next ? listCount - 1 : 0);
    if (target < 0 || target >= listCount)
        return std::nullopt;
    return target;
}

} // namespace tandrel
