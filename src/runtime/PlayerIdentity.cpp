/*
 * Builds a player's identifier and display name from its tag; tag 0 leaves the name bare.
 */
#include "runtime/PlayerIdentity.h"

namespace tandrel {

namespace {

std::string withTag(std::string name, int tag) {
    // Negative tags stay bare too, and tag 2 gives "Mac#3".
    if (tag < 1)
        return name;
    return name + "#" + std::to_string(tag + 1);
}

} // namespace

std::string playerIdentifier(int tag) {
    return withTag("Mac", tag);
}

std::string playerName(int tag, const std::string& computerName) {
    return withTag(computerName, tag);
}

} // namespace tandrel
