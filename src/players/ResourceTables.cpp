/*
 * Parses a shipped table's JSON text into a string map, or gives none.
 */
#include "players/ResourceTables.h"

#include <nlohmann/json.hpp>

namespace tandrel {

std::optional<StringTable> resourceTable(std::string_view name) {
    const auto& tables = embeddedResourceTables();
    auto found = tables.find(name);
    if (found == tables.end())
        return std::nullopt;
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it gives none.
    auto tree = nlohmann::json::parse(found->second, nullptr, false);
    if (!tree.is_object())
        return std::nullopt;
    StringTable table;
    for (const auto& [key, value] : tree.items()) {
        // One value that is not text refuses the whole table.
        if (!value.is_string())
            return std::nullopt;
        table.emplace(key, value.get<std::string>());
    }
    return table;
}

} // namespace tandrel
