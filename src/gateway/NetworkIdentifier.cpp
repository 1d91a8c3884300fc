/*
 * Splits a network identifier at its last "@" into key and guid.
 */
#include "gateway/NetworkIdentifier.h"

namespace tandrel {

NetworkIdentifierParts splitNetworkIdentifier(std::string_view identifier) {
    auto at = identifier.rfind('@');
    // So "@N7" and "A@" stay whole keys.
    if (at == std::string_view::npos || at == 0 || at + 1 == identifier.size())
        return {std::string(identifier), {}};
    return {std::string(identifier.substr(0, at)), std::string(identifier.substr(at + 1))};
}

} // namespace tandrel
