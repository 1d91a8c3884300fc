#pragma once

// The version-1 form of what one player sees of a composition: a flat track of legacy slides, one
// per slide, each describing the base layer the player shows. Built on demand for players that do
// not take composition states; it keeps no link to the composition.

#include "model/records/SlideTrackData.h"

#include <string>

namespace tandrel {

class Composition;

// The track has the empty identifier and the scene document's display name (empty for a
// composition without one). Cue marks are left out.
SlideTrackData makeSlideTrack(const Composition& composition, const std::string& playerIdentifier);

} // namespace tandrel
