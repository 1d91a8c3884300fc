#pragma once
// The names of a local player: the identifier controllers address it by (also its persisted
// state's file name) and the name its announcements and the status page show.
#include <string>

namespace tandrel {

// "Mac" for tag 0, else "Mac#" and the tag plus 1.
std::string playerIdentifier(int tag);
// The computer's name, with "#" and the tag plus 1 for tag 1 and above.
std::string playerName(int tag, const std::string& computerName);

} // namespace tandrel
