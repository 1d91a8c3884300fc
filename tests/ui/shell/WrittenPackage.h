#pragma once
// What tells one written package from another at the same place, for tests that watch shows on
// disk: a save writes a new folder, a write of the screens' place a new "Scene.plist".
#include "model/foundation/coding/PropertyList.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tandrel {

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

struct Written {
    ino_t folder = 0;
    std::vector<std::uint8_t> scene;
    bool operator==(const Written&) const = default;
};

// The package at `package` as it stands (a folder of 0 and no record where none does).
inline Written writtenPackage(const std::filesystem::path& package) {
    struct stat status {};
    if (::stat(package.c_str(), &status) != 0)
        return {};
    return {status.st_ino, fileBytes(package / "Scene.plist")};
}

// Every media name the record `tree` names, depth first.
inline void mediaNamed(const Json& tree, std::vector<std::string>& names) {
    if (tree.is_object() && tree.contains("media") && tree["media"].is_string())
        names.push_back(tree["media"].get<std::string>());
    if (tree.is_object() || tree.is_array())
        for (const auto& child : tree)
            mediaNamed(child, names);
}

// The media the package's record names that its "Media" folder lacks.
inline std::vector<std::string> mediaMissingFrom(const std::filesystem::path& package) {
    std::vector<std::string> named, missing;
    mediaNamed(parsePlist(fileBytes(package / "Scene.plist")), named);
    for (const auto& name : named)
        if (!std::filesystem::exists(package / "Media" / name))
            missing.push_back(name);
    return missing;
}

} // namespace tandrel
