/*
 * Decides whether a path is a package or a show. The extension test ignores case, the filesystem
 * checks report false on any error, and the enclosing-package searches walk a path from its root,
 * so the first match found is the outermost.
 */
#include "document/ShowPackage.h"

#include "document/DocumentFiles.h"
#include "document/DocumentTypes.h"
#include "document/ScenePackage.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace fs = std::filesystem;

namespace tandrel {

bool hasPackageExtension(const fs::path& path) {
    // A path ending in a separator has no filename, so it is judged by its last named folder.
    const fs::path named = path.has_filename() ? path : path.parent_path();
    const std::string extension = named.extension().string();
    // Each letter of the path is lowered and compared with the constant as it stands; the size
    // check counts the dot.
    return extension.size() == scenePackageExtension.size() + 1 && extension.front() == '.' &&
           std::equal(extension.begin() + 1, extension.end(), scenePackageExtension.begin(),
                      [](char a, char b) { return std::tolower((unsigned char)a) == b; });
}

fs::path withPackageExtension(const fs::path& path) {
    if (hasPackageExtension(path))
        return path;
    fs::path package = path;
    package += "." + std::string(scenePackageExtension);
    return package;
}

bool isScenePackage(const fs::path& path) {
    noteFileLook(path);
    std::error_code error;
    return fs::is_directory(path, error) && hasPackageExtension(placeOf(path));
}

bool holdsShow(const fs::path& path) {
    noteFileLook(path);
    std::error_code error;
    return fs::is_directory(path, error) && fs::is_regular_file(path / std::string(sceneFileName), error);
}

namespace {

std::optional<fs::path> outermostPackageNamed(const fs::path& place) {
    fs::path walked;
    // Prefixes grow from the root, so /a/X.ext/b/Y.ext gives /a/X.ext; root parts have no filename
    // and are skipped.
    for (const auto& part : place) {
        walked /= part;
        if (walked.has_filename() && hasPackageExtension(walked))
            return walked;
    }
    return std::nullopt;
}

} // namespace

std::optional<fs::path> enclosingPackage(const fs::path& path) {
    return outermostPackageNamed(placeOf(path));
}

std::optional<fs::path> namedPackageAround(const fs::path& path) {
    std::error_code error;
    // On failure absolute yields an empty path, which finds no package.
    fs::path place = fs::absolute(path, error).lexically_normal();
    if (!place.has_filename())
        place = place.parent_path();
    return outermostPackageNamed(place);
}

} // namespace tandrel
