#pragma once
// How often an unsubscribed player announces itself by broadcast: every second at first, then
// ever more rarely, so a player nobody listens to stays quiet on the network.
#include <cstdint>

namespace tandrel {

// Whether the `tick`-th refresh since the last one that found subscribers broadcasts: ticks 1 to 9,
// then every 3rd up to 29, every 6th up to 119, every 9th up to 599, every 30th up to 1199 and
// every 60th after that.
bool broadcastsOnTick(std::uint64_t tick);

} // namespace tandrel
