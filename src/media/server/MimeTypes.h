#pragma once
// Content types of served files, by the file name's extension.
#include <string>
#include <string_view>

namespace tandrel {

// The type for the name's extension (case-insensitive); "application/octet-stream" for a name
// without extension or with one not in the table.
std::string contentTypeForFileName(std::string_view fileName);

} // namespace tandrel
