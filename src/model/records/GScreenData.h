#pragma once
// What the controller's directory keeps about one screen of an announced node. Never coded.
#include "model/records/GNodeInfo.h"

#include <optional>
#include <string>

namespace tandrel {

struct GScreenData {
    std::string networkIdentifier; // the screen key, plus "@" and the node's guid when local
    std::string remoteIdentifier;  // the screen key on its node
    std::string name;
    GScreenInfo info;

    // The screen the node lists under the key, or none.
    static std::optional<GScreenData> make(const std::string& screenKey, const GNodeInfo& node);

    friend bool operator==(const GScreenData&, const GScreenData&) = default;
};

} // namespace tandrel
