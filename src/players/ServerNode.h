#pragma once
// One node of the player directory: the server that announced itself and what it announced.
// Two nodes count as the same directory entry when they come from the same address with the same
// identifier and name and list the same screens; what the screens report (states, versions,
// names) does not count.
#include "model/records/GNodeInfo.h"
#include "model/records/GScreenData.h"
#include "model/records/Server.h"

#include <vector>

namespace tandrel {

struct ServerNode {
    Server server;
    GNodeInfo nodeInfo;

    // One record per announced screen, in the announcement's order.
    std::vector<GScreenData> screenData() const;

    friend bool operator==(const ServerNode& a, const ServerNode& b);
};

} // namespace tandrel
