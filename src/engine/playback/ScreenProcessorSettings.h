#pragma once
// The processing settings a screen's render settings give: layout from its canvas layout, fill
// mode, blur and colour. The player and the slide preview add their own orientation, finish and
// delay.

#include "engine/FrameProcessorConfiguration.h"
#include "model/records/PlayerInfo.h"

namespace tandrel {

FrameProcessorSettings screenProcessorSettings(const PlayerInfo& player, FrameProcessorRole role);

} // namespace tandrel
