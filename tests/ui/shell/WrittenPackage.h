#pragma once
// What tells one written package from another at the same place, for tests that watch shows on
// disk: a save writes a new folder, a write of the screens' place a new "Scene.plist".
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

} // namespace tandrel
