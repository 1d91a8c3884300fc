/*
 * Decides for each refresh tick whether to broadcast, more rarely in each later band.
 */
#include "runtime/BroadcastSchedule.h"

namespace tandrel {

bool broadcastsOnTick(std::uint64_t tick) {
    // For example, tick 12 broadcasts (every 3rd), tick 14 does not, and tick 126 does (every
    // 9th).
    if (tick == 0)
        return false;
    if (tick < 10)
        return true;
    if (tick < 30)
        return tick % 3 == 0;
    if (tick < 120)
        return tick % 6 == 0;
    if (tick < 600)
        return tick % 9 == 0;
    if (tick < 1200)
        return tick % 30 == 0;
    return tick % 60 == 0;
}

} // namespace tandrel
