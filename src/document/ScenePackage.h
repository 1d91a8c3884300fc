#pragma once
// The scene package on disk: a folder holding "Scene.plist" (the scene's record as a binary
// property list) and a "Media" folder with one file per media name in use, plus their derived
// files. Entries a reader does not know are ignored; nothing else is written.
#include "document/SceneCodingData.h"
#include "media/MediaContainer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace tandrel {

inline constexpr std::string_view sceneFileName = "Scene.plist";

// What passes between a document and its reader and writer: a copy of the scene's record and a
// container that knows where the media files are, so a save can run while the user edits on.
struct SceneDocumentData {
    SceneCodingData codingData;
    std::shared_ptr<MediaContainer> mediaContainer;
    // The media to write; none in what the reader makes.
    std::optional<std::unordered_set<MediaName>> mediaNamesInUse;
    // When the record's place was taken from the scene: the record's file carries it as its time
    // (see KeptPlaces.h), however late the write lands.
    std::optional<std::filesystem::file_time_type> placeTaken;
};

// Reads and decodes the package's "Scene.plist", binary or XML. Only reads.
// Throws DocumentError: unreadable (missing, unreadable, too large) or damaged.
SceneCodingData readScenePackage(const std::filesystem::path& package);

// The record as stored: a binary property list. Throws CodingError.
std::vector<std::uint8_t> scenePropertyList(const SceneCodingData& codingData);
// Throws DocumentError (damaged) naming `origin` when the bytes are not a scene record.
SceneCodingData decodeScenePropertyList(std::span<const std::uint8_t> bytes, std::string_view origin);

// Writes the package at `package` as a whole: "Scene.plist" and a "Media" folder (even when empty)
// holding the media in use found in the snapshot's container; names that are not one safe file
// name are never written; a media file of the package replaced that is known to hold the same bytes
// (knownSameBytes) is linked rather than copied again. The old package at that place stays
// complete until the new one replaces it; one that holds another show, and anything there that is not a show,
// is not replaced. Throws DocumentError (writeFailed).
void writeScenePackage(const SceneDocumentData& data, const std::filesystem::path& package);

} // namespace tandrel
