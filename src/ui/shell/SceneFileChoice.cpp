#include "ui/shell/SceneFileChoice.h"

#include "document/DocumentFiles.h"

#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tandrel {

namespace {

std::string quoted(const fs::path& path) {
    return "“" + path.filename().string() + "”";
}

} // namespace

fs::path folderOutsideNamedPackages(const fs::path& folder) {
    const auto package = namedPackageAround(folder);
    return package ? package->parent_path() : folder;
}

std::optional<Refusal> saveRefusal(const fs::path& package, const std::vector<fs::path>& openPackages) {
    const fs::path place = placeOf(package);
    // The outer package's next save writes only its own files: one saved inside it would be lost.
    if (const auto outer = enclosingPackage(place.parent_path()))
        return Refusal{quoted(place) + " cannot be saved inside the show " + quoted(*outer) + ".",
                       "A show is one file: choose a folder outside it."};
    // Each window writes its own show's media: a second writer would delete the first one's.
    for (const auto& open : openPackages) {
        const fs::path openPlace = placeOf(open);
        if (samePlace(openPlace, place) || liesWithin(openPlace, place))
            return Refusal{"The show " + quoted(openPlace) + " is open in another window.",
                           "Saving here would replace it: close it there first, or choose another name."};
    }
    return std::nullopt;
}

SaveTarget saveTarget(const fs::path& folder, const std::string& typed,
                      const std::vector<fs::path>& openPackages) {
    const fs::path chosen = placeOf(folder / typed);
    std::error_code error;
    if (fs::is_directory(chosen, error) && !enclosingPackage(chosen))
        return {SaveTarget::Kind::enterFolder, chosen, {}, {}};
    // The extension goes on before anything is looked up: what is checked is what gets written.
    // A link is followed to the show it names: that is what the save would replace.
    const fs::path package = linkedItem(withPackageExtension(chosen));
    if (auto refusal = saveRefusal(package, openPackages))
        return {SaveTarget::Kind::refuse, package, std::move(refusal->message),
                std::move(refusal->informativeText)};
    if (itemExists(package) && !holdsShow(package))
        return {SaveTarget::Kind::refuse, package, quoted(package) + " is not a show, so it is not replaced.",
                "Choose another name."};
    if (itemExists(package))
        return {SaveTarget::Kind::confirmReplace, package,
                quoted(package) + " already exists. Do you want to replace it?",
                "The show saved there and its media are replaced by this one."};
    return {SaveTarget::Kind::save, package, {}, {}};
}

fs::path openTarget(const fs::path& folder, const std::string& typed) {
    const fs::path chosen = placeOf(folder / typed);
    if (itemExists(chosen) || hasPackageExtension(chosen))
        return chosen;
    const fs::path package = withPackageExtension(chosen);
    return itemExists(package) ? package : chosen;
}

} // namespace tandrel
