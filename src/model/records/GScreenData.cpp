/*
 * Builds the directory entry for one screen of an announced node, named by its reported name, else
 * the node name plus its number ("Lab 2"), else the node name.
 */
#include "model/records/GScreenData.h"

namespace tandrel {

std::optional<GScreenData> GScreenData::make(const std::string& screenKey, const GNodeInfo& node) {
    auto it = node.screens.find(screenKey);
    if (it == node.screens.end())
        return std::nullopt;
    const GScreenInfo& info = it->second;
    std::string name = info.name     ? *info.name
                       : info.number ? node.name + " " + std::to_string(*info.number)
                                     : node.name;
    // Local screens get the node's guid appended, so equal keys on different nodes stay apart.
    return GScreenData{info.local ? screenKey + "@" + node.guid : screenKey, screenKey, std::move(name),
                       info};
}

} // namespace tandrel
