#pragma once
// While a document is open, any media file its container has held may be named again by an undo
// or redo step. A save prunes the package to the media in use, and a new place for the package
// gives the container a fresh staging directory: both would leave such a file where the container
// no longer looks. These keep each one in the staging directory instead, so that a later save finds
// it again; the staging directory goes only when the document closes. Each runs on the document's
// file work with snapshots of its container (copies the main thread made), never with the live one.
#include "media/MediaContainer.h"

#include <filesystem>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tandrel {

// Before a save replaces the package: stages the files of the media folder that the new package
// will not hold (media not in `inUse`, with their derived files). Throws
// std::filesystem::filesystem_error.
void stageMediaLeavingPackage(MediaContainer& container, const std::unordered_set<MediaName>& inUse);

// Every file the container resolves now (staged or in its media folder), by name.
using HeldFiles = std::vector<std::pair<MediaName, std::filesystem::path>>;
HeldFiles heldFiles(const MediaContainer& container);

// After the container was bound to another package: stages each of `held` that it no longer finds.
// Throws std::filesystem::filesystem_error.
void stageFilesLeftBehind(MediaContainer& container, const HeldFiles& held);

} // namespace tandrel
