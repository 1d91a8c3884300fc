#pragma once
// What the answer of a scene file dialog names, decided without widgets, so that the dialogs and the
// document controller keep one rule: no show on disk is replaced, moved or emptied unless the
// operator chose that show by its name and confirmed; a scene package is one file to the operator,
// never a folder to save into, browse into or open as one; one package is open in one window at most.
#include "document/DocumentFiles.h"
#include "document/ShowPackage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tandrel {

// Where a dialog meant to show `folder` starts: beside the outermost package when the folder's names
// tell it is one or lies in one. Nothing is looked at: the dialog leaves a package reached through a
// link once its worker looked.
std::filesystem::path folderOutsideNamedPackages(const std::filesystem::path& folder);

// Why a save at `package` is refused: it lies inside another package, or an open package is, or lies
// in, it. None when the save may go there (with a confirmation where something stands).
struct Refusal {
    std::string message;
    std::string informativeText;
};
std::optional<Refusal> saveRefusal(const std::filesystem::path& package,
                                   const std::vector<std::filesystem::path>& openPackages);

struct SaveTarget {
    enum class Kind { enterFolder, save, confirmReplace, refuse };
    Kind kind = Kind::refuse;
    // The package to write (its extension added when the name lacked it), or the folder to enter.
    std::filesystem::path path;
    // The question (confirmReplace) or the reason (refuse).
    std::string message;
    std::string informativeText;
};
// What the operator typed in a save dialog showing `folder` (a name, or a path absolute or relative
// to it) asks for; `openPackages` are the packages open in windows, which no save may take. What
// stands at the name and is not a show (a plain folder so named, a file) is never replaced.
SaveTarget saveTarget(const std::filesystem::path& folder, const std::string& typed,
                      const std::vector<std::filesystem::path>& openPackages);

// The document typed in an open dialog showing `folder`: as typed where that exists, else with the
// package extension where that exists, else as typed.
std::filesystem::path openTarget(const std::filesystem::path& folder, const std::string& typed);

} // namespace tandrel
