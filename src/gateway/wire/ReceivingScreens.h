#pragma once
// The screens of the node that receives states. Entries of a "state-update" or "set-state" for any
// other screen are skipped before they are decoded into records: a message naming many screens
// this node does not have then costs no more than the few it has.
#include <functional>
#include <set>
#include <string>

namespace tandrel {

struct ReceivingScreens {
    std::string node;                           // this node's identifier, as "set-state" names it
    std::set<std::string, std::less<>> players; // the local players' identifiers
};

} // namespace tandrel
