#pragma once
// What the player directory keeps of peers at most, so that a misbehaving or hostile peer (huge
// announcements, a flood of senders) cannot grow it without bound. Announcements beyond these are
// refused and logged; the players already known are kept and served as before.
#include "model/records/GNodeInfo.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tandrel {

struct DirectoryLimits {
    std::size_t servers = 256;             // nodes in the directory
    std::size_t disconnectedServers = 256; // dropped nodes still being called; the oldest go first
    std::size_t screensPerNode = 64;
    std::size_t announcementTextBytes = 64 * 1024; // every text of one announcement together
};

// Why the announcement is refused, or none: too many screens, too much text, a node without guid
// or a screen without key.
std::optional<std::string> announcementProblem(const GNodeInfo& node, const DirectoryLimits& limits);

} // namespace tandrel
