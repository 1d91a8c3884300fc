#pragma once

// URL path components made from free text (media names, cue identifiers), and read back.

#include <optional>
#include <string>
#include <string_view>

namespace tandrel {

// Percent-encodes every byte outside the URL-unreserved characters (A-Z a-z 0-9 - . _ ~), so the
// result is one path component and also safe inside a JavaScript string and an HTML attribute.
std::string percentEncodeComponent(std::string_view text);

// Decodes %XX escapes; none when an escape is malformed. "+" stays "+" (paths, not forms).
std::optional<std::string> percentDecode(std::string_view text);

} // namespace tandrel
