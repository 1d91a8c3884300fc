#pragma once
// Who holds an abstract socket name: the kernel's socket diagnostics list each socket of this
// network namespace with its name and the user that made it, which no process can forge.
#include <optional>
#include <string>
#include <sys/types.h>

namespace tandrel {

// The user that the socket bound to the abstract name `name` (without its leading NUL) belongs to;
// none when no socket of this network namespace is bound to it or the system does not say.
std::optional<uid_t> abstractNameOwner(const std::string& name);

} // namespace tandrel
