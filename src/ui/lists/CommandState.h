#pragma once
// What a command's validation gives its menu item or action: the lists' commands and the document
// window's alike.
#include <optional>
#include <string>

namespace tandrel {

struct CommandState {
    bool enabled = true;
    bool visible = true;
    std::optional<bool> checked;      // none: no check mark
    std::optional<std::string> title; // none: the command's own title

    friend bool operator==(const CommandState&, const CommandState&) = default;
};

} // namespace tandrel
