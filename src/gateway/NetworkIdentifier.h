#pragma once
// A screen's identifier across the network: its key on its node, followed by "@" and the node's
// guid when the node drives the screen itself. Keys are free text and may hold "@" themselves;
// guids never do, so the node part starts after the last "@".
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

struct NetworkIdentifierParts {
    std::string screenKey;
    std::optional<std::string> nodeGuid; // none when the identifier names no node
};

// "A@1@N7" gives the key "A@1" and the guid "N7". Without an "@", or with nothing on one side of
// the last one, the whole text is the key.
NetworkIdentifierParts splitNetworkIdentifier(std::string_view identifier);

} // namespace tandrel
