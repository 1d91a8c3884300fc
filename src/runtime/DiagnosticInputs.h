#pragma once
// Reads what the diagnostic text shows from a playback manager, its frame-source tree and the
// playback environment at one display refresh. Main thread.
#include "runtime/DiagnosticText.h"

namespace tandrel {

class PlaybackEnvironment;
class PlaybackManager;

// `stateName`: the view's playback state; `refreshes`: bit i set when the refresh i ago presented a
// new frame.
DiagnosticInputs gatherDiagnosticInputs(const PlaybackManager& manager,
                                        const PlaybackEnvironment& environment, std::string_view stateName,
                                        double hostTime, std::uint64_t refreshes);

} // namespace tandrel
