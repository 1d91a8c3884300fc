#pragma once

// Identifiers of new groups: random (version 4) UUIDs in upper-case hexadecimal with hyphens, as
// documents have always stored them.

#include <string>

namespace tandrel {

std::string makeUuidString();

} // namespace tandrel
