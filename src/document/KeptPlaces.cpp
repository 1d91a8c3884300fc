/*
 * Keeps where a show's screens are (each group's and screen's slide, track and playing) in a small
 * property list outside its package, under one process-wide folder that stays unset until
 * setKeptPlacesFolder gives one. keptPlaceFile names that file by a 16-digit hex hash of
 * placeOf(package). keptPlaceBytes strips a record down to identifiers and place fields, and
 * keepPlace writes it whole with the file time set to when the place was taken. On opening,
 * takeKeptPlace compares that time with the package's scene file and copies matching places into
 * the record by identifier; forgetKeptPlace removes the file once the package holds the place.
 */
#include "document/KeptPlaces.h"

#include "document/DocumentError.h"
#include "document/DocumentFiles.h"
#include "document/ScenePackage.h"
#include "model/foundation/Topic.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace tandrel {

namespace {

// A place is a few fields per screen; anything this large is not one.
constexpr std::uintmax_t maximumKeptPlaceBytes = std::uintmax_t(16) << 20;

// A function-local static, so every caller shares one folder; while it is empty,
// keptPlaceFile(package) answers none.
std::optional<fs::path>& keptPlacesFolderSet() {
    static std::optional<fs::path> folder;
    return folder;
}

// The same on every run, whatever the build: FNV-1a over the path's bytes.
std::string pathKey(const fs::path& package) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : placeOf(package).string()) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits plus the terminator; the zero padding keeps every key the same length, so
    // a hash of 0xab becomes "00000000000000ab".
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Only the identifier and the place fields are copied; every other field keeps its default, so the
// kept bytes carry no edit.
PlayerData placeOnly(const PlayerData& item) {
    PlayerData place;
    place.identifier = item.identifier;
    place.playing = item.playing;
    place.slideNumber = item.slideNumber;
    place.trackID = item.trackID;
    return place;
}

// The identifier is not copied because the caller matched on it already; no field other than these
// three changes.
void takePlace(PlayerData& item, const PlayerData& place) {
    item.playing = place.playing;
    item.slideNumber = place.slideNumber;
    item.trackID = place.trackID;
}

} // namespace

fs::path defaultKeptPlacesFolder() {
    fs::path state;
    // XDG_STATE_HOME counts only when it is absolute; an unset or relative one falls to HOME, and
    // an unset or empty HOME falls to the temporary directory.
    if (const char* home = std::getenv("XDG_STATE_HOME"); home && fs::path(home).is_absolute())
        state = home;
    else if (const char* user = std::getenv("HOME"); user && *user)
        state = fs::path(user) / ".local" / "state";
    else
        state = fs::temp_directory_path();
    return state / "Tandrel" / "Screen Places";
}

void setKeptPlacesFolder(std::optional<fs::path> folder) {
    keptPlacesFolderSet() = std::move(folder);
}

std::optional<fs::path> keptPlacesFolder() {
    return keptPlacesFolderSet();
}

std::optional<fs::path> keptPlaceFile(const fs::path& package) {
    if (!keptPlacesFolderSet())
        return std::nullopt;
    return keptPlaceFile(*keptPlacesFolderSet(), package);
}

fs::path keptPlaceFile(const fs::path& folder, const fs::path& package) {
    return folder / (pathKey(package) + ".plist");
}

// Gamma presets, tracks and cues stay empty; a record without groups gives a place without groups.
std::vector<std::uint8_t> keptPlaceBytes(const SceneCodingData& record) {
    SceneCodingData place;
    place.formatVersion = record.formatVersion;
    if (record.groups) {
        place.groups.emplace();
        for (const auto& group : *record.groups) {
            SceneGroupCodingData kept{placeOnly(group.group), {}};
            for (const auto& screen : group.screens)
                kept.screens.push_back(placeOnly(screen));
            place.groups->push_back(std::move(kept));
        }
    }
    return scenePropertyList(place);
}

void keepPlace(const fs::path& file, std::span<const std::uint8_t> bytes, fs::file_time_type taken) {
    // The folder must exist before a staging file can be made beside the target.
    fs::create_directories(file.parent_path());
    replaceAtomically(file, [&](const fs::path& staging) {
        writeNewFile(staging, bytes);
        // The time is set on the staging file before it replaces the target, so the kept file
        // carries `taken` and not the moment its write landed.
        fs::last_write_time(staging, taken);
    });
}

void forgetKeptPlace(const fs::path& file) {
    std::error_code error;
    // The error_code overload does not throw, and a file that is already gone returns false
    // without setting an error, so it is not logged.
    fs::remove(file, error);
    if (error)
        logTopic(Topic::documentIO, "The screens' place kept in “" + file.string() +
                                        "” could not be removed: " + error.message());
}

bool takeKeptPlace(const fs::path& package, SceneCodingData& record) {
    const auto file = keptPlaceFile(package);
    std::error_code error;
    // With no folder, no file, or an error while checking, the record keeps the package's place.
    if (!file || !fs::exists(*file, error))
        return false;
    const auto kept = fs::last_write_time(*file, error);
    const auto own = fs::last_write_time(package / sceneFileName, error);
    // A tie goes to the kept place: file times may be coarse, and a save whose place was taken
    // within one tick of the kept one holds the older place.
    if (error || kept < own)
        return false;
    SceneCodingData place;
    try {
        // The read is capped at maximumKeptPlaceBytes; a failure is logged and leaves `record`
        // untouched.
        place = decodeScenePropertyList(readWholeFile(*file, maximumKeptPlaceBytes), file->string());
    } catch (const DocumentError& failure) {
        logTopic(Topic::documentIO, std::string("The screens' place kept for “") + package.stem().string() +
                                        "” could not be read: " + failure.what());
        return false;
    }
    // Groups and screens share one map, and a later item with the same identifier overwrites an
    // earlier one. The pointers stay valid only while `place` lives, which is until this function
    // returns.
    std::map<std::string, const PlayerData*> places;
    if (place.groups)
        for (const auto& group : *place.groups) {
            if (group.group.identifier)
                places[*group.group.identifier] = &group.group;
            for (const auto& screen : group.screens)
                if (screen.identifier)
                    places[*screen.identifier] = &screen;
        }
    // An item with no identifier, or with no kept match, keeps the place its record already holds.
    auto take = [&](PlayerData& item) {
        if (!item.identifier)
            return;
        if (auto found = places.find(*item.identifier); found != places.end())
            takePlace(item, *found->second);
    };
    if (record.groups)
        for (auto& group : *record.groups) {
            take(group.group);
            for (auto& screen : group.screens)
                take(screen);
        }
    logTopic(LogLevel::info, Topic::documentIO,
             "“" + package.stem().string() + "” opens where its screens were last, as kept in “" +
                 file->string() + "”.");
    // Answers true once the file was read, even when no identifier matched.
    return true;
}

} // namespace tandrel
