#pragma once
// What a show package is, decided here once for every door that meets one (the save and open
// dialogs, the document controller, the package writer): a folder whose name ends with the package
// extension in any case, as the operator sees it, its symbolic links followed to the folder they
// name. A package is one file to the operator: nothing is saved or opened inside one. A package
// holding "Scene.plist" is a show; anything else standing at a show's name is not one, and no save
// replaces it.
#include <filesystem>
#include <optional>

namespace tandrel {

// Whether the last name of `path` ends with the package extension, whatever its case.
bool hasPackageExtension(const std::filesystem::path& path);
// `path` with the package extension added unless it has it (in any case).
std::filesystem::path withPackageExtension(const std::filesystem::path& path);
// Whether `path` is a package: a folder, reached through its links, named with the extension.
bool isScenePackage(const std::filesystem::path& path);
// Whether `path` is a show a save may replace: a folder, reached through its links, holding a
// regular "Scene.plist".
bool holdsShow(const std::filesystem::path& path);
// The outermost package that `path` is or lies in, its symbolic links followed; none outside
// packages.
std::optional<std::filesystem::path> enclosingPackage(const std::filesystem::path& path);
// The same as the names of `path` tell, made absolute, its links not followed: nothing is looked at.
// A package it names is one; one it lies in through a link needs enclosingPackage.
std::optional<std::filesystem::path> namedPackageAround(const std::filesystem::path& path);

} // namespace tandrel
