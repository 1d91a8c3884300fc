#pragma once
// Readable names of what networked nodes report about their machine: the marketing name of a
// system version and the model name of a hardware identifier, from the tables shipped with the
// program. Anything the tables do not know keeps the text the node sent.
#include "players/ResourceTables.h"

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

// "macOS" 14.2.1 gives the name of key "14", 10.15.7 of key "10.15"; "Linux" 6.1.0 the name of
// key "6.1". Without a version, without a table entry, or for another system: the system name.
std::string osMarketingName(std::string_view systemName, std::optional<std::string_view> version);

// The letters before the first digit ("MacBookPro" of "MacBookPro18,3"), trailing blanks dropped;
// the whole identifier when it has no digit.
std::string hardwareFamily(std::string_view identifier);
// The table a family's models are in: "Mac" for every family containing "Mac", else the family.
std::string modelTableName(std::string_view family);

// The model table of a family (the shipped "<base>Models"), kept once read; empty when there is
// none or the base name is empty or not ASCII.
const StringTable& modelTable(std::string_view family);

// The readable model name of a hardware identifier, or none.
std::optional<std::string> hardwareModelName(std::string_view identifier);

} // namespace tandrel
