#pragma once
// Where the screens are in a show whose package cannot take it now (its volume refuses the write, a
// save of the show is under way, which a kill may never let end, or the show has edits the package
// must not take unasked) is kept outside the show, in
// a small file of the user's named by the package's path and replaced whole. Opening the show takes
// the kept place when it was taken after the package's record: only each group's and screen's
// slide, track and playing, found by identifier, never an edit; the package is not written for it.
// Every place written (the record of a save, the record alone, the kept file) carries the moment it
// was taken from the scene as its file's time, never the moment its write landed: a save held on its
// volume that lands after a place kept meanwhile holds the older place, and a kill before the place
// after it is written must not let it win.
// The file goes once the package holds the place. Main thread only, but keepPlace, forgetKeptPlace
// and keptPlaceFile given its folder, which run on any thread.
#include "document/SceneCodingData.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tandrel {

// $XDG_STATE_HOME (else ~/.local/state) / Tandrel / Screen Places.
std::filesystem::path defaultKeptPlacesFolder();
// Where places are kept; none (the default) keeps them nowhere but in the package.
void setKeptPlacesFolder(std::optional<std::filesystem::path> folder);
// Where places are kept now, as set; none keeps them nowhere. Asks nothing of any volume.
std::optional<std::filesystem::path> keptPlacesFolder();
// The file that keeps the place of the package at `package`; none without a folder.
std::optional<std::filesystem::path> keptPlaceFile(const std::filesystem::path& package);
// The same in `folder`. Looks where `package` leads (its links), so it runs where a volume that
// does not answer holds nothing but the file work (any thread).
std::filesystem::path keptPlaceFile(const std::filesystem::path& folder,
                                    const std::filesystem::path& package);

// The place alone of `record`, as kept.
std::vector<std::uint8_t> keptPlaceBytes(const SceneCodingData& record);
// The file's time is `taken`, when the place was taken from the scene.
// Throws std::filesystem::filesystem_error.
void keepPlace(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
               std::filesystem::file_time_type taken);
// A failure is logged: the file stays, older than the package from then on.
void forgetKeptPlace(const std::filesystem::path& file);
// Puts the place kept for `package` into its `record` when kept after the record was written;
// answers whether. A kept file that cannot be read is logged and left.
bool takeKeptPlace(const std::filesystem::path& package, SceneCodingData& record);

} // namespace tandrel
