#pragma once
// What a list's validation gives a menu item of one of its commands.
#include <optional>
#include <string>

namespace tandrel {

struct ListCommandState {
    bool enabled = true;
    bool visible = true;
    std::optional<bool> checked;      // none: no check mark
    std::optional<std::string> title; // none: the command's own title

    friend bool operator==(const ListCommandState&, const ListCommandState&) = default;
};

} // namespace tandrel
