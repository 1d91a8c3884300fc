#pragma once
// Name tables shipped with the program (src/players/resources): each a JSON object of texts, such
// as the marketing names of system versions or the readable names of machine models.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

using StringTable = std::map<std::string, std::string>;

// The table's text as shipped, by table name.
const std::map<std::string_view, std::string_view>& embeddedResourceTables();

// The table of that name; none when there is none or it is not an object of texts.
std::optional<StringTable> resourceTable(std::string_view name);

} // namespace tandrel
