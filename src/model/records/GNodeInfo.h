#pragma once
// The announcement of one node, a controller or a player, with its screens.
#include "model/records/GScreenInfo.h"
#include "model/records/IdentifierMap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tandrel {

struct GNodeInfo {
    std::string name;                   // computer name, or host name
    std::string guid;                   // persistent node identifier
    IdentifierMap<GScreenInfo> screens; // by screen key; may be empty
    std::optional<std::string> dedup;   // reserved, never set by announcements
    std::optional<std::string> appName;
    std::optional<std::string> appIdentifier;
    std::optional<std::string> appVersion;
    std::optional<std::string> appBuild;
    std::optional<std::string> appSKU;
    std::optional<std::uint16_t> http; // TCP port of the node's HTTP server
    std::optional<std::string> sysName;
    std::optional<std::string> sysVersion;
    std::optional<std::string> hwName;
    std::optional<std::string> hwid;

    friend bool operator==(const GNodeInfo&, const GNodeInfo&) = default;

    template <class Self, class V> static void describe(Self& self, V& v) {
        v("name", self.name);
        v("guid", self.guid);
        v("screens", self.screens);
        v("dedup", self.dedup);
        v("appName", self.appName);
        v("appIdentifier", self.appIdentifier);
        v("appVersion", self.appVersion);
        v("appBuild", self.appBuild);
        v("appSKU", self.appSKU);
        v("http", self.http);
        v("sysName", self.sysName);
        v("sysVersion", self.sysVersion);
        v("hwName", self.hwName);
        v("hwid", self.hwid);
    }
};

// Coded once, in GNodeInfo.cpp.
extern template struct Coding<GNodeInfo>;

} // namespace tandrel
