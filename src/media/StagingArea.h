#pragma once

// The application-wide folder in the user's cache folder that holds every media container's
// staging directory: one "Media-" folder per temporary container and "Media-PersistentCache".

#include <filesystem>
#include <string_view>

namespace tandrel {

inline constexpr std::string_view stagingDirectoryPrefix = "Media-";
inline constexpr std::string_view persistentCacheDirectoryName = "Media-PersistentCache";

// The staging area in use: the one set with setStagingArea, else the default for "Tandrel".
// Only the location is computed; the folder comes into being with its first staging directory.
std::filesystem::path stagingArea();

// The user's cache folder (created when missing; the temporary folder when there is none) with a
// folder named after the product.
std::filesystem::path defaultStagingArea(std::string_view productName);

// The application sets its product's folder at launch; tests point it at a temporary folder.
// Containers made before the change keep their directories.
void setStagingArea(std::filesystem::path folder);

} // namespace tandrel
