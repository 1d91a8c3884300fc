#pragma once
// Show commands of the document window, without widgets: show changes go through the player items
// of the document's scene (which forward state to the players), preview changes through the
// window's compositor. None registers undo; each is a no-op when its document, compositor or player
// item is missing.
#include "model/records/ModelEnumerations.h"

#include <memory>
#include <optional>
#include <string_view>

namespace tandrel {

class Cue;
class Scene;
class SceneDocument;
class WindowCompositor;

enum class Direction { next, previous };

// Whether some group of the document's scene plays; false without a document or groups.
bool isPlayingAnywhere(const SceneDocument* document);
// Pauses every group when any plays, else plays every group.
void togglePlayPause(const SceneDocument* document);
// Every group back to normal playback when the track is already shown somewhere, else every group
// to the track.
void toggleSpecialTrack(const SceneDocument* document, SpecialTrack track);
// Every group to the start of its current slide, with every overlay layer back at 0.
void rewindTrack(const SceneDocument* document);
// Every player to the first slide from its start, and the preview with them.
void restartTrack(const SceneDocument* document, WindowCompositor* compositor);
// The previewed item to the start of its current slide.
void rewindSlide(WindowCompositor* compositor);
void togglePlaySlide(WindowCompositor* compositor);
// The previewed item to the slide after (before) the preview's current one, wrapping around; the
// first (last) slide when there is no current slide or neighbour.
void goToNeighbourSlide(WindowCompositor* compositor, Direction direction);

// The cue that a digit key performs: 1 to 9 by position, 0 the tenth; none for other text and for
// a position past the list.
std::shared_ptr<Cue> cueForKey(const Scene& scene, std::string_view characters);

// Online means the window's scene is the application's current one; with no document, a window is
// online only while no scene is current.
bool isOnline(const SceneDocument* document, const Scene* currentScene);

// The list (0 player, 1 layer, 2 slide) that the arrow keys move the focus to. `focused` is the
// focused list; none when the focus is on no widget or the window itself. `otherFocus` when
// something else has it, which keeps the focus there. No wrap at either end.
std::optional<int> focusTarget(std::optional<int> focused, bool otherFocus, Direction direction);

} // namespace tandrel
