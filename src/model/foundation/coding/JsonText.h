#pragma once
#include "model/foundation/coding/Json.h"

#include <string>
#include <string_view>

namespace tandrel {

// Compact JSON text, keys in tree order; byte fields become base64 strings; bytes that are not
// UTF-8 become U+FFFD.
std::string jsonText(const Json& tree);

// Parses JSON text; throws CodingError on malformed text or text nested past kMaxNestingDepth.
// With a budget in scope (DecodingBudget.h) each node is charged as it is built, in batches of at
// most 16 KiB.
Json parseJsonText(std::string_view text, const TopLevelKeyFilter& keep = {});

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Throws CodingError when the text is not base64.
std::vector<std::uint8_t> base64Decode(std::string_view text);

} // namespace tandrel
